#pragma once
// Pointer gestures for tests that drive controls through the real event system.
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/input/EventSystem.h"

namespace velmor::test {

// A drag aimed at `target`: press at `start`, one move per delta a frame apart, and the
// release a frame after the last move.
inline platform::Gesture DragGesture(platform::SceneObject* target, platform::Vec2 start,
                                     const std::vector<platform::Vec2>& deltas) {
    platform::Gesture g;
    platform::PointerEvent e;
    e.target = platform::Ref<platform::SceneObject>(target);
    e.position = start;
    g.push_back({e});
    e.action = platform::PointerAction::Move;
    for (platform::Vec2 d : deltas) {
        e.position = e.position + d;
        g.push_back({e, 1});
    }
    e.action = platform::PointerAction::Release;
    g.push_back({e, 1});
    return g;
}

} // namespace velmor::test
