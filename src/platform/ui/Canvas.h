#pragma once
// The root of a UI tree. A canvas sizes and places its own object so that its rectangle
// covers the screen (the platform profile's screen size): in screen-overlay mode one world
// unit is one screen pixel; in camera mode the canvas fills the view of a camera.
//
// Scale modes: constant pixel size (UI units are `scaleFactor` pixels), or scale with screen
// size against a reference resolution, matching the width (0), the height (1) or a blend of
// the two (logarithmically, so halving one and doubling the other cancel out at 0.5).
//
// Canvases draw and take pointer hits by sorting order (higher on top); equal orders keep
// hierarchy order. A canvas below another canvas is part of the outer one's tree.
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Vector.h"
#include "platform/ui/Camera.h"

namespace velmor::platform {

class Engine;

class Canvas : public Component {
public:
    enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1 };
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

    const char* KindName() const override { return "Canvas"; }

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // Camera mode: the camera whose view the canvas fills (none: the overlay placement).
    Ref<Camera> worldCamera;
    ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;                // constant pixel size
    Vec2 referenceResolution{800.0f, 600.0f}; // scale with screen size
    float matchWidthOrHeight = 0.0f;          // 0 width .. 1 height
    int sortingOrder = 0;

    // The screen in pixels, from the profile.
    Vec2 ScreenSize() const;
    // Screen pixels per UI unit for the current screen and settings.
    float EffectiveScaleFactor() const;
    // The canvas's rectangle on the screen, in pixels: the whole screen.
    Rect PixelRect() const;
    // Whether this canvas roots its tree (no canvas above it).
    bool IsRootCanvas() const;

    Vec2 ScreenToWorld(Vec2 screen) const;
    Vec2 WorldToScreen(Vec2 world) const;

    // Applies the screen size and the scale to the canvas's object and rectangle. Runs when
    // the canvas is enabled, before each picture, hit test and UI update; does nothing when
    // nothing changed.
    void Refresh();

    // The device's safe area in screen pixels (from the profile).
    static Rect SafeArea(Engine& engine);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace velmor::platform
