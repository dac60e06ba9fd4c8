/*
 * Fits a canvas's object to the screen and maps points between screen and world. Refresh does the
 * fitting: it combines the screen size, the scale factor and, in camera mode, the camera's units
 * per pixel into a size, position and scale. Enabling registers the canvas with UIUpdates and fits
 * it at once; disabling takes it out again.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/ui/Camera.h"
#include "platform/ui/UIRectangle.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

Vec2 Canvas::ScreenSize() const {
    const auto& d = GetEngine().Profile().device;
    return {static_cast<float>(std::max(d.screenWidth, 0)), static_cast<float>(std::max(d.screenHeight, 0))};
}

float Canvas::EffectiveScaleFactor() const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
    Vec2 s = ScreenSize();
    // Keeps zero and negative sizes away from the divisions and logarithms below.
    if (s.x <= 0 || s.y <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float logW = std::log2(s.x / referenceResolution.x);
    float logH = std::log2(s.y / referenceResolution.y);
    // A 1600x600 screen against 800x600 gives logW = 1 and logH = 0: match 0 scales by 2, match 1
    // by 1, and match 0.5 by about 1.41.
    return std::exp2(logW + (logH - logW) * match);
}

Rect Canvas::PixelRect() const {
    Vec2 s = ScreenSize();
    return {0, 0, s.x, s.y};
}

bool Canvas::IsRootCanvas() const {
    for (SceneObject* o = Owner().Parent(); o; o = o->Parent())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

Vec2 Canvas::ScreenToWorld(Vec2 screen) const {
    if (renderMode == RenderMode::ScreenSpaceCamera)
        if (Camera* cam = worldCamera.Get()) return cam->ScreenToWorld(screen);
    return screen;
}

Vec2 Canvas::WorldToScreen(Vec2 world) const {
    if (renderMode == RenderMode::ScreenSpaceCamera)
        if (Camera* cam = worldCamera.Get()) return cam->WorldToScreen(world);
    return world;
}

void Canvas::Refresh() {
    // A nested canvas keeps its own size and place; only the outermost is fitted to the screen.
    if (!IsRootCanvas()) return;
    SceneObject& o = Owner();
    UIRectangle* rect = o.GetComponent<UIRectangle>();
    if (!rect) rect = o.AddComponent<UIRectangle>();
    if (!rect) return;
    Vec2 screen = ScreenSize();
    float scale = EffectiveScaleFactor();
    float unit = 1.0f;
    Vec2 centre{screen.x * 0.5f, screen.y * 0.5f};
    Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.Get() : nullptr;
    if (cam) {
        unit = cam->UnitsPerPixel();
        Vec3 c = cam->Owner().Position();
        centre = {c.x, c.y};
    }
    // Size is in UI units: 1600 pixels at scale 2 make 800 units, and the world scale below
    // multiplies them back up.
    Vec2 size{screen.x / scale, screen.y / scale};
    if (rect->Size() != size) rect->DriveSize(size);
    // The pivot sits where it falls on the screen, so the rectangle covers it exactly.
    Vec2 pivot = rect->Pivot();
    // With a 1000 pixel wide screen in overlay mode, a pivot of 0 gives x = 500 - 0.5 * 1000 = 0,
    // the left edge, and a pivot of 0.5 gives the centre. z is left as it was.
    Vec3 worldPos{centre.x + (pivot.x - 0.5f) * screen.x * unit, centre.y + (pivot.y - 0.5f) * screen.y * unit,
                  o.Position().z};
    Vec3 worldScale{scale * unit, scale * unit, 1.0f};
    if (o.Position() != worldPos) o.SetPosition(worldPos);
    if (o.WorldScale() != worldScale) {
        // The wanted scale is in world terms but the setter takes a local one, so the parent's
        // scale has to be taken out.
        Vec3 parentScale = o.Parent() ? o.Parent()->WorldScale() : Vec3::One();
        o.SetLocalScale(Unscale(worldScale, parentScale));
    }
}

void Canvas::OnEnable() {
    GetEngine().Service<UIUpdates>().AddCanvas(*this);
    Refresh();
}

void Canvas::OnDisable() {
    // Looks the service up and skips the removal when there is none.
    if (auto* u = GetEngine().FindService<UIUpdates>()) u->RemoveCanvas(*this);
}

Rect Canvas::SafeArea(Engine& engine) {
    const auto& a = engine.Profile().device.safeArea;
    return {a.x, a.y, a.width, a.height};
}

} // namespace velmor::platform
