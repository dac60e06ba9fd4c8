#include <vector>

#include "platform/input/EventSystem.h"

namespace velmor::platform {

// Until the UI layer's graphics are in, nothing lies under a point.
std::vector<RaycastCandidate> RaycastUIGraphics(Engine&, Vec2) { return {}; }

} // namespace velmor::platform

#include "platform/input/PointerInput.h"

namespace velmor::platform::input {

Vec2 ScreenCentre(SceneObject& object) {
    Vec3 p = object.Position();
    return {p.x, p.y};
}

} // namespace velmor::platform::input
