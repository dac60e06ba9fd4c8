// Where the event system meets the UI layer: where an object is on the screen.
#include <vector>

#include "platform/input/EventSystem.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIRectangle.h"

namespace velmor::platform {

namespace input {

Vec2 ScreenCentre(SceneObject& object) {
    if (auto* rect = object.GetComponent<UIRectangle>()) {
        Rect world = rect->WorldRect();
        Vec2 centre{world.x + world.width / 2, world.y + world.height / 2};
        if (Canvas* canvas = rect->RootCanvas()) return canvas->WorldToScreen(centre);
        return centre;
    }
    Vec3 p = object.Position();
    return {p.x, p.y};
}

} // namespace input
} // namespace velmor::platform
