/*
 * Turns pointer events into handler calls on scene objects. A frame hook runs Process, which plays
 * the replay events that are due, then the gesture steps that are due, then notifies the selected
 * object. Both sources go through Dispatch, which informs the recorder and routes by action. A
 * press creates the pointer's data, moves update it and the release removes it, so moves and
 * releases without a press are only logged. Selection and the click history live outside that data
 * and outlast the pointer.
 */
#include "platform/input/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "platform/input/EventRouting.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RaycastTargets.h"

namespace velmor::platform {

using namespace events;

const char* PointerActionName(PointerAction action) {
    switch (action) {
    case PointerAction::Press: return "press";
    case PointerAction::Move: return "move";
    case PointerAction::Release: return "release";
    case PointerAction::Scroll: return "scroll";
    }
    return "?";
}

EventSystem::EventSystem(Engine& engine) : m_Engine(engine) {
    // The hook captures this, so the destructor has to remove it or the engine would call into a
    // dead object; the engine must outlive the event system.
    m_Hook = engine.AddFrameHook(Engine::HookPoint::Input, [this] { Process(); });
}

EventSystem::~EventSystem() { m_Engine.RemoveFrameHook(m_Hook); }

// --- sources -----------------------------------------------------------------------------

void EventSystem::Enqueue(PointerEvent event) { AddGesture({GestureStep{std::move(event)}}); }

void EventSystem::AddGesture(Gesture gesture) {
    // RunGestures reads a step before it checks for the end, so an empty gesture must never be
    // queued.
    if (gesture.empty()) return;
    int id = gesture.front().event.pointerId;
    // Gestures of one pointer queue up and run one after another, while different pointers advance
    // side by side. The first step's id picks the queue for the whole gesture.
    m_Gestures[id].push_back({std::move(gesture)});
}

void EventSystem::SetReplay(std::vector<std::pair<int64_t, PointerEvent>> events) {
    // A stable sort keeps the given order within a frame, so a press and release both set for
    // frame 5 stay in that order.
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
    m_Replay = std::move(events);
    m_ReplayNext = 0;
}

void EventSystem::Process() {
    const int64_t frame = m_Engine.Time().FrameCount();
    // Comparing with <= plays an event late if its frame was passed, rather than losing it.
    while (m_ReplayNext < m_Replay.size() && m_Replay[m_ReplayNext].first <= frame) {
        // The event is copied and the index advanced before dispatch, because a handler may
        // install a new replay and replace the vector.
        PointerEvent event = m_Replay[m_ReplayNext++].second;
        Dispatch(event);
    }
    RunGestures();
    if (SceneObject* selected = m_Selected.Get()) {
        BaseEventData data;
        data.selectedObject = m_Selected;
        Execute<UpdateSelectedHandler>(selected, data);
    }
}

void EventSystem::RunGestures() {
    const int64_t frame = m_Engine.Time().FrameCount();
    const double now = m_Engine.Time().Time();
    for (auto it = m_Gestures.begin(); it != m_Gestures.end();) {
        auto& queue = it->second;
        while (!queue.empty()) {
            RunningGesture& g = queue.front();
            // Delays of the first step count from the frame in which the gesture reaches the front
            // of its queue, not from when it was added.
            if (!g.anchored) {
                g.anchored = true;
                g.anchorFrame = frame;
                g.anchorTime = now;
            }
            const GestureStep& step = g.steps[g.next];
            // Both delays must have passed: anchored at frame 10, a step with afterFrames = 2
            // waits until frame 12, and longer if its seconds are not up. The small tolerance
            // absorbs rounding in the time difference.
            bool due = frame - g.anchorFrame >= step.afterFrames && now - g.anchorTime >= step.afterSeconds - 1e-9;
            if (!due) break;
            PointerEvent event = step.event;
            // The next delay counts from when this step actually ran, so lateness carries forward.
            // Steps with no delay follow in the same frame.
            g.anchorFrame = frame;
            g.anchorTime = now;
            // Popping destroys the gesture that g and step refer to, which is why the event was
            // copied first.
            if (++g.next == g.steps.size()) queue.pop_front();
            Dispatch(event); // may add gestures: the map and this queue stay valid
        }
        it = queue.empty() ? m_Gestures.erase(it) : std::next(it);
    }
}

// --- hit test ----------------------------------------------------------------------------

RaycastHit EventSystem::Raycast(Vec2 screenPoint) {
    if (!m_Raycaster) {
        if (!m_Targets) m_Targets = &m_Engine.Service<RaycastTargets>();
        GraphicHit hit = m_Targets->FirstHit(screenPoint);
        if (!hit.graphic) return {};
        return {Ref<SceneObject>(&hit.graphic->Owner()), hit.canvas, screenPoint};
    }
    // With a custom raycaster, candidates are tried in the order given. The first one whose own
    // and ancestors' filters all accept the point wins, and a single rejection moves on to the
    // next candidate.
    for (const RaycastCandidate& c : m_Raycaster(m_Engine, screenPoint)) {
        bool accepted = true;
        for (SceneObject* o = c.object; o && accepted; o = o->Parent()) {
            for (size_t i = 0; i < o->ComponentCount() && accepted; ++i) {
                Component* comp = o->ComponentAt(i);
                if (!comp || comp->IsDestroyed() || !comp->Enabled()) continue;
                if (auto* filter = dynamic_cast<RaycastFilter*>(comp))
                    accepted = filter->IsRaycastLocationValid(screenPoint, c.canvas);
            }
        }
        if (accepted) return {Ref<SceneObject>(c.object), c.canvas, screenPoint};
    }
    return {};
}

// For "a/b/c", looks for a root named "a" and then for "b/c" below it. Root names may repeat, so a
// root without a match below it does not end the search.
SceneObject* FindByPath(Scene& scene, std::string_view path) {
    if (path.empty()) return nullptr;
    size_t slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    for (SceneObject* r : scene.Roots()) {
        if (!r || r->IsDestroyed() || r->Name() != root) continue;
        if (slash == std::string_view::npos) return r;
        if (SceneObject* found = r->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

RaycastHit EventSystem::HitFor(const PointerEvent& event) {
    // An explicit target comes first, then a path, then a hit test at the position. Aimed events
    // skip the filters and carry no canvas.
    if (event.target) return {event.target, nullptr, event.position};
    if (!event.targetPath.empty()) {
        // An aimed event whose object is gone goes nowhere rather than to what lies behind.
        Ref<SceneObject> target(FindByPath(m_Engine.GetScene(), event.targetPath));
        return {target, nullptr, event.position};
    }
    return Raycast(event.position);
}

// --- dispatch ----------------------------------------------------------------------------

const PointerEventData* EventSystem::Pointer(int pointerId) const {
    // Data exists only from press to release; the result must not be kept beyond that, as the
    // release frees it.
    auto it = m_Pointers.find(pointerId);
    return it == m_Pointers.end() ? nullptr : it->second.get();
}

void EventSystem::Dispatch(const PointerEvent& event) {
    // Recorded before any check, so events that are then ignored are recorded as well.
    if (m_Recorder) m_Recorder(m_Engine.Time().FrameCount(), event);
    switch (event.action) {
    case PointerAction::Press: Press(event); break;
    case PointerAction::Move: {
        auto it = m_Pointers.find(event.pointerId);
        if (it == m_Pointers.end()) {
            m_Engine.Log().Warning(fmt::format("Input: pointer {} was never pressed; move ignored", event.pointerId));
            return;
        }
        Move(*it->second, event);
        break;
    }
    case PointerAction::Release: Release(event); break;
    case PointerAction::Scroll: Scroll(event); break;
    }
}

void EventSystem::SetSelectedObject(SceneObject* object) {
    if (m_Selected.Get() == object) return;
    BaseEventData data;
    if (SceneObject* old = m_Selected.Get()) {
        data.selectedObject = m_Selected;
        // Cleared before the deselect handlers run, so they see no current selection; the old
        // object reaches them through the event data.
        m_Selected = nullptr;
        Execute<DeselectHandler>(old, data);
    }
    m_Selected = Ref<SceneObject>(object);
    if (object) {
        data.selectedObject = m_Selected;
        // The same data serves both events, so a flag set by a deselect handler must not leak into
        // the select event.
        data.used = false;
        Execute<SelectHandler>(object, data);
    }
}

void EventSystem::Press(const PointerEvent& event) {
    if (m_Pointers.count(event.pointerId)) {
        m_Engine.Log().Warning(fmt::format("Input: pointer {} is already pressed; press ignored", event.pointerId));
        return;
    }
    // The entry exists before any handler runs, so a handler that presses this pointer again is
    // refused.
    auto& owned = m_Pointers[event.pointerId];
    owned = std::make_unique<PointerEventData>();
    PointerEventData& data = *owned;
    data.pointerId = event.pointerId;
    data.position = event.position;
    data.pressPosition = event.position;
    data.eligibleForClick = true;
    data.pointerCurrentRaycast = HitFor(event);
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    SceneObject* hit = data.pointerCurrentRaycast.object.Get();

    UpdateHover(data, hit);

    // Selection follows the press: the nearest object that can be selected, or nothing.
    SetSelectedObject(FindHandler<SelectHandler>(hit));

    // The press goes to the nearest down handler, else to the nearest click handler; the
    // click count is known before the down handler runs.
    SceneObject* downHandler = FindHandler<PointerDownHandler>(hit);
    SceneObject* pressed = downHandler ? downHandler : FindHandler<PointerClickHandler>(hit);
    const double now = m_Engine.Time().UnscaledTime();
    auto& last = m_LastPress[event.pointerId];
    // Each press is compared with the one just before it: with a limit of 0.3, presses on one
    // object at 0, 0.2 and 0.4 count 1, 2 and 3. Another handler, or none, starts again at 1.
    if (pressed && last.first.Get() == pressed && now - last.second.first < multiClickTime)
        data.clickCount = last.second.second + 1;
    else
        data.clickCount = 1;
    last = {Ref<SceneObject>(pressed), {now, data.clickCount}};
    data.clickTime = now;
    data.pointerPress = Ref<SceneObject>(pressed);
    data.rawPointerPress = data.pointerCurrentRaycast.object;
    data.lastPress = data.pointerPress;
    if (downHandler) Execute<PointerDownHandler>(downHandler, data);

    // Looked up after the down handlers, so it reflects components they enabled or disabled. The
    // initialize event comes before any move, in time for a handler to turn the threshold off.
    data.pointerDrag = Ref<SceneObject>(FindHandler<DragHandler>(hit));
    if (SceneObject* drag = data.pointerDrag.Get()) Execute<InitializePotentialDragHandler>(drag, data);
}

void EventSystem::Move(PointerEventData& data, const PointerEvent& event) {
    // Must precede the position update: from (10, 10) to (13, 14) gives (3, 4).
    data.delta = event.position - data.position;
    data.position = event.position;
    data.pointerCurrentRaycast = HitFor(event);
    // Hover is refreshed even without movement, since the scene may have changed under a still
    // pointer.
    UpdateHover(data, data.pointerCurrentRaycast.object.Get());
    if (!(data.delta == Vec2{})) ProcessDrag(data);
}

void EventSystem::ProcessDrag(PointerEventData& data) {
    SceneObject* drag = data.pointerDrag.Get();
    if (!drag) return;
    if (!data.dragging) {
        Vec2 moved = data.position - data.pressPosition;
        float distance = std::sqrt(moved.x * moved.x + moved.y * moved.y);
        // Measured from the press, so small moves add up. With a threshold of 10, an offset of (6,
        // 8) is exactly 10 and does not start a drag.
        if (data.useDragThreshold && !(distance > dragThreshold)) return;
        Execute<BeginDragHandler>(drag, data);
        data.dragging = true;
        // Read again because a begin-drag handler may have destroyed the object or cleared the
        // drag.
        drag = data.pointerDrag.Get();
        if (!drag) return;
    }
    // A drag takes the press: the pressed object learns it is up and no click follows.
    if (SceneObject* pressed = data.pointerPress.Get(); pressed && pressed != drag) {
        // An object that handles both press and drag skips this, keeps its press and can still be
        // clicked on release.
        Execute<PointerUpHandler>(pressed, data);
        data.eligibleForClick = false;
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
    }
    Execute<DragHandler>(drag, data);
}

void EventSystem::Release(const PointerEvent& event) {
    auto it = m_Pointers.find(event.pointerId);
    if (it == m_Pointers.end()) {
        m_Engine.Log().Warning(fmt::format("Input: pointer {} was never pressed; release ignored", event.pointerId));
        return;
    }
    // The data stays alive until the end of this call even if a handler presses again.
    std::unique_ptr<PointerEventData> owned = std::move(it->second);
    m_Pointers.erase(it);
    PointerEventData& data = *owned;
    Move(data, event); // where it lets go (nothing is dragged when it has not moved)

    SceneObject* hit = data.pointerCurrentRaycast.object.Get();
    if (SceneObject* pressed = data.pointerPress.Get()) Execute<PointerUpHandler>(pressed, data);
    // A click needs the pressed object to be the nearest click handler under the release point. If
    // a child took the press with only a down handler, its clickable parent gets no click.
    SceneObject* upHandler = FindHandler<PointerClickHandler>(hit);
    if (SceneObject* pressed = data.pointerPress.Get(); pressed && pressed == upHandler && data.eligibleForClick)
        Execute<PointerClickHandler>(pressed, data);
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    // End-drag goes out only if a drag began, and follows the up and click events.
    if (SceneObject* drag = data.pointerDrag.Get(); drag && data.dragging) Execute<EndDragHandler>(drag, data);
    data.dragging = false;
    data.pointerDrag = nullptr;
    // A finger that lifts leaves everything it was over.
    UpdateHover(data, nullptr);
}

void EventSystem::Scroll(const PointerEvent& event) {
    // Scrolling uses temporary data, so it needs no press and leaves hover and selection alone.
    PointerEventData data;
    data.pointerId = event.pointerId;
    data.position = event.position;
    data.scrollDelta = event.scrollDelta;
    data.pointerCurrentRaycast = HitFor(event);
    ExecuteHierarchy<ScrollHandler>(data.pointerCurrentRaycast.object.Get(), data);
}

void EventSystem::UpdateHover(PointerEventData& data, SceneObject* newEnter) {
    SceneObject* current = data.pointerEnter.Get();
    // A null current object is not a shortcut: if the entered object was destroyed, its surviving
    // ancestors still need their exits.
    if (current == newEnter && current) return;
    // The chain of the new object, outermost first.
    std::vector<SceneObject*> chain;
    for (SceneObject* o = newEnter; o; o = o->Parent()) chain.insert(chain.begin(), o);
    // Exits: every hovered object not on the new chain, innermost first (the hovered list
    // is outermost first). Objects destroyed meanwhile are dropped silently.
    std::vector<Ref<SceneObject>> keep;
    for (auto& h : data.hovered)
        if (h && std::find(chain.begin(), chain.end(), h.Get()) != chain.end()) keep.push_back(h);
    // Exits walk this copy because the live list is updated first, letting handlers see the new
    // state. Going from a/b/c to a/d exits c, then b, and enters d; a hears nothing.
    auto hovered = data.hovered;
    data.hovered = keep;
    data.pointerEnter = Ref<SceneObject>(newEnter);
    for (auto it = hovered.rbegin(); it != hovered.rend(); ++it)
        if (SceneObject* o = it->Get(); o && std::find(chain.begin(), chain.end(), o) == chain.end())
            Execute<PointerExitHandler>(o, data);
    // Enters: the new chain's objects not hovered yet, outermost first.
    for (SceneObject* o : chain) {
        bool already = false;
        for (auto& h : keep) already = already || h.Get() == o;
        if (already) continue;
        Ref<SceneObject> ref(o);
        // Added just before its enter call, so a handler sees the objects entered so far.
        data.hovered.push_back(ref);
        Execute<PointerEnterHandler>(o, data);
    }
}

} // namespace velmor::platform
