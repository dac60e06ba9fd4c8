#pragma once
// ProgressBar: fills a horizontal bar to a fraction of its fill area, in one of four ways:
//   UVClip      the bar picture is drawn only up to texture coordinate U = "_Range" (shader
//               "UI/scissor_rect"); the range follows the sliced borders, so the left border,
//               the stretched middle and the right border fill in proportion to how they show;
//   MaskClip    a stencil mask (stencil value 248) over the bar widens with the fill;
//   InMaskClip  a mask window slides left by the unfilled part while the bar inside it moves
//               back right by the same amount, so the bar stays in place;
//   Extend      the bar itself widens.
// An optional blink marker rides on the end of the fill. The materials are set up once at
// creation; the bar redraws only when Value is written (m_Value alone does not redraw).
//
// ToggleSilder: a row of option objects with one mark. Writing Value hides the chosen
// option's object, shows the others and puts the mark where the chosen one stands; a value
// outside the options changes nothing.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

enum class ProgressBarType { UVClip = 0, MaskClip = 1, InMaskClip = 2, Extend = 3 };
enum class ProgressType { Horizontal = 0, Vertical = 1 };

class ProgressBar : public platform::Component {
public:
    const char* KindName() const override { return "ProgressBar"; }

    static constexpr float kStencilValue = 248;

    platform::Ref<platform::UIRectangle> FillArea; // its width is the full fill
    platform::Ref<platform::UIImage> Bar;
    platform::Ref<platform::UIImage> Blink; // optional
    platform::Ref<platform::UIImage> Mask;  // for MaskClip and InMaskClip
    float minValue = 0;
    float maxValue = 1;
    ProgressType progressType = ProgressType::Horizontal; // kept for scripts
    ProgressBarType barType = ProgressBarType::UVClip;
    float m_Value = 0;
    bool cdStart = false; // kept for scripts
    bool editor = false;  // kept for scripts
    float cd = 20;        // kept for scripts

    float Value() const { return m_Value; }
    void SetValue(float value);

    // The fill fraction of the width for a value (clamped to 0..1, then mapped onto
    // minValue..maxValue).
    float FillFraction(float value) const;
    // "_Range" for a fill of b units over a width of W units, for the sprite's width S and
    // borders L, R in pixels (drawn at one UI unit per pixel).
    static float ClipRange(float b, float W, float S, float L, float R);

    void CalcArea();

    // Templates name the objects that carry the rectangle and the images; their components
    // are read after this one's fields, so they are looked up at creation, for the fields
    // still unset.
    void LinkObjects(platform::SceneObject* fillArea, platform::SceneObject* bar, platform::SceneObject* blink,
                     platform::SceneObject* mask);

protected:
    void OnCreate() override { Init(); }

private:
    void Init();
    void ResolveLinks();

    platform::Ref<platform::SceneObject> m_LinkFillArea, m_LinkBar, m_LinkBlink, m_LinkMask;

    platform::Ref<platform::UIRectangle> m_rtBar;
    platform::Ref<platform::UIRectangle> m_rtBlink;
    platform::Ref<platform::UIRectangle> m_rtMask;
};

class ToggleSilder : public platform::Component {
public:
    const char* KindName() const override { return "ToggleSilder"; }

    std::vector<platform::Ref<platform::SceneObject>> listToggles;
    platform::Ref<platform::SceneObject> toggleMark;
    int32_t toggleValue = 0;

    int32_t Value() const { return toggleValue; }
    void SetValue(int32_t value);
    void CalcArea();
};

} // namespace velmor
