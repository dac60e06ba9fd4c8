/*
 * Converts between screen pixels and world units, scaling around the middle of the screen and the
 * position of the camera's object.
 */
#include "platform/ui/Camera.h"

#include "platform/engine/Engine.h"

namespace velmor::platform {

Vec2 Camera::ScreenSize() const {
    const auto& d = GetEngine().Profile().device;
    return {static_cast<float>(d.screenWidth), static_cast<float>(d.screenHeight)};
}

float Camera::UnitsPerPixel() const {
    Vec2 s = ScreenSize();
    if (orthographicSize <= 0 || s.y <= 0) return 1.0f;
    // A size of 5 on a screen 1000 pixels high gives 10 / 1000 = 0.01 units per pixel. The
    // fallback of 1 above keeps WorldToScreen from dividing by zero.
    return 2.0f * orthographicSize / s.y;
}

Vec2 Camera::ScreenToWorld(Vec2 screen) const {
    Vec2 s = ScreenSize();
    Vec3 c = Owner().Position();
    float k = UnitsPerPixel();
    return {c.x + (screen.x - s.x * 0.5f) * k, c.y + (screen.y - s.y * 0.5f) * k};
}

Vec2 Camera::WorldToScreen(Vec2 world) const {
    Vec2 s = ScreenSize();
    Vec3 c = Owner().Position();
    float k = UnitsPerPixel();
    return {(world.x - c.x) / k + s.x * 0.5f, (world.y - c.y) / k + s.y * 0.5f};
}

} // namespace velmor::platform
