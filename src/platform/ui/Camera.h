#pragma once
// An orthographic camera that shows the screen: its object's world position is the centre of
// the view, and `orthographicSize` is half the view's height in world units (0: half the
// screen height in pixels, so one world unit is one pixel). Canvases in camera mode and
// renderers are seen through one.
#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace velmor::platform {

class Camera : public Component {
public:
    const char* KindName() const override { return "Camera"; }

    float orthographicSize = 0;

    // The screen in pixels (the profile's screen).
    Vec2 ScreenSize() const;
    // World units per screen pixel.
    float UnitsPerPixel() const;
    Vec2 ScreenToWorld(Vec2 screen) const;
    Vec2 WorldToScreen(Vec2 world) const;
};

} // namespace velmor::platform
