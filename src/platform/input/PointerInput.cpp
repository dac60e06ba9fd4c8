/*
 * Builds pointer events and hands them to the engine's event system; handlers run later, at the
 * input step. Single events go through Enqueue, while series go through AddGesture, which keeps
 * those of one pointer in order. A gesture step's delay counts from the step before it, and a step
 * that gives none is due together with its predecessor.
 */
#include "platform/input/PointerInput.h"

namespace velmor::platform::input {

namespace {
EventSystem& Events(Engine& engine) { return engine.Service<EventSystem>(); }
// Leaves the target empty, so the event is hit-tested at `p` unless the caller sets one.
PointerEvent At(PointerAction action, Vec2 p, int id) {
    PointerEvent e;
    e.action = action;
    e.position = p;
    e.pointerId = id;
    return e;
}
} // namespace

void Tap(Engine& engine, Vec2 at, int pointerId) {
    Events(engine).AddGesture({{At(PointerAction::Press, at, pointerId)}, {At(PointerAction::Release, at, pointerId)}});
}

void Press(Engine& engine, Vec2 at, int pointerId) { Events(engine).Enqueue(At(PointerAction::Press, at, pointerId)); }
void Move(Engine& engine, Vec2 to, int pointerId) { Events(engine).Enqueue(At(PointerAction::Move, to, pointerId)); }
void Release(Engine& engine, Vec2 at, int pointerId) {
    Events(engine).Enqueue(At(PointerAction::Release, at, pointerId));
}

// With 4 frames from (0,0) to (100,0), the moves land at x = 25, 50, 75 and 100, one frame apart,
// and the release follows in the frame of the last.
void Drag(Engine& engine, Vec2 from, Vec2 to, int frames, int pointerId) {
    // Without this, a count of 0 or less would add no move at all.
    if (frames < 1) frames = 1;
    Gesture g{{At(PointerAction::Press, from, pointerId)}};
    for (int i = 1; i <= frames; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(frames);
        Vec2 p = from + (to - from) * t;
        // Uses the exact end point, so rounding cannot separate the last move from the release.
        if (i == frames) p = to;
        g.push_back({At(PointerAction::Move, p, pointerId), 1});
    }
    g.push_back({At(PointerAction::Release, to, pointerId)});
    Events(engine).AddGesture(std::move(g));
}

// The release waits for both one frame and `seconds`, so even a hold of 0 seconds spans a frame.
void Hold(Engine& engine, Vec2 at, double seconds, int pointerId) {
    Events(engine).AddGesture(
        {{At(PointerAction::Press, at, pointerId)}, {At(PointerAction::Release, at, pointerId), 1, seconds}});
}

// The position is taken now, not at delivery; if the object moves meanwhile, the events still
// reach it through the target but carry the old point.
void TapObject(Engine& engine, SceneObject& object, int pointerId) {
    Vec2 at = ScreenCentre(object);
    PointerEvent press = At(PointerAction::Press, at, pointerId), release = At(PointerAction::Release, at, pointerId);
    press.target = release.target = Ref<SceneObject>(&object);
    Events(engine).AddGesture({{press}, {release}});
}

void HoldObject(Engine& engine, SceneObject& object, double seconds, int pointerId) {
    Vec2 at = ScreenCentre(object);
    PointerEvent press = At(PointerAction::Press, at, pointerId), release = At(PointerAction::Release, at, pointerId);
    press.target = release.target = Ref<SceneObject>(&object);
    Events(engine).AddGesture({{press}, {release, 1, seconds}});
}

// Always sent as pointer 0.
void Scroll(Engine& engine, Vec2 at, Vec2 delta) {
    PointerEvent e = At(PointerAction::Scroll, at, 0);
    e.scrollDelta = delta;
    Events(engine).Enqueue(e);
}

} // namespace velmor::platform::input
