/*
 * Turns a value into the visible length of a horizontal bar, and an option index into shown and
 * hidden objects. Init runs at creation: it looks up the linked components, caches their
 * rectangles and gives the bar and mask the materials their type needs, but applies no value.
 * SetValue stores the number and calls CalcArea, which maps it through FillFraction and then
 * clips, resizes or moves objects according to barType. CalcArea relies on what Init cached, so
 * creation must come before the first value. The toggle row stores and applies in the same way,
 * without any setup.
 */
#include "host/ui/ProgressBar.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/render/Material.h"

namespace velmor {

using platform::Material;
using platform::UIImage;
using platform::UIRectangle;

namespace {
constexpr const char* kScissorShader = "UI/scissor_rect";
constexpr const char* kStencilMaskShader = "UI/stencil_mask";
// Stencil compare functions and operations as the stencil shaders read them.
constexpr float kCompareNever = 1, kCompareEqual = 3;
constexpr float kOpKeep = 0, kOpReplace = 2;

UIRectangle* RectOf(UIImage* image) { return image ? image->Rectangle() : nullptr; }
} // namespace

// Only stores the references. ResolveLinks reads them once, during creation, so links given after
// that have no effect.
void ProgressBar::LinkObjects(platform::SceneObject* fillArea, platform::SceneObject* bar,
                              platform::SceneObject* blink, platform::SceneObject* mask) {
    m_LinkFillArea = fillArea, m_LinkBar = bar, m_LinkBlink = blink, m_LinkMask = mask;
}

// A field that is already set wins over its link. The links are dropped at the end, whether or not
// a component was found.
void ProgressBar::ResolveLinks() {
    auto image = [](const platform::Ref<platform::SceneObject>& o) { return o ? o->GetComponent<UIImage>() : nullptr; };
    if (!FillArea && m_LinkFillArea) FillArea = m_LinkFillArea->GetComponent<UIRectangle>();
    if (!Bar) Bar = image(m_LinkBar);
    if (!Blink) Blink = image(m_LinkBlink);
    if (!Mask) Mask = image(m_LinkMask);
    m_LinkFillArea = m_LinkBar = m_LinkBlink = m_LinkMask = nullptr;
}

// A missing FillArea is only logged, and the materials are still set up; CalcArea then returns
// early. A missing Bar ends the setup, yet the blink marker still works because its rectangle is
// cached first.
void ProgressBar::Init() {
    ResolveLinks();
    m_rtBlink = RectOf(Blink.Get());
    m_rtMask = RectOf(Mask.Get());
    if (!FillArea) GetEngine().Log().Error("ProgressBar on " + Owner().Path() + ": FillArea is not set");
    UIImage* bar = Bar.Get();
    if (!bar) {
        GetEngine().Log().Error("ProgressBar on " + Owner().Path() + ": Bar is not set");
        return;
    }
    m_rtBar = bar->Rectangle();
    switch (barType) {
    case ProgressBarType::UVClip:
        // An existing material of the right shader is kept, together with any settings it carries.
        if (!bar->HasOwnMaterial() || bar->GetMaterial()->ShaderName() != kScissorShader)
            bar->SetMaterial(std::make_shared<Material>(kScissorShader));
        break;
    case ProgressBarType::MaskClip: {
        UIImage* mask = Mask.Get();
        if (!mask) {
            GetEngine().Log().Error("ProgressBar on " + Owner().Path() + ": Mask is not set");
            break;
        }
        // A mask that already has its own stencil material counts as set up, and the bar's
        // material is then left alone too.
        if (mask->HasOwnMaterial() && mask->GetMaterial()->ShaderName() == kStencilMaskShader) break;
        // The bar gets a copy, so the stencil settings do not leak into other images that share
        // its material.
        auto barMaterial = Material::CopyOf(*bar->GetMaterial());
        barMaterial->SetFloat("_Stencil", kStencilValue);
        barMaterial->SetFloat("_StencilComp", kCompareEqual);
        barMaterial->SetFloat("_StencilOp", kOpKeep);
        bar->SetMaterial(barMaterial);
        auto maskMaterial = std::make_shared<Material>(kStencilMaskShader);
        maskMaterial->SetFloat("_Stencil", kStencilValue);
        // The compare never passes, so the mask paints no colour; the fail operation writes the
        // stencil value instead. The bar, which keeps only pixels equal to that value, shows just
        // where the mask has been drawn before it.
        maskMaterial->SetFloat("_StencilComp", kCompareNever);
        maskMaterial->SetFloat("_StencilOp", kOpReplace);
        maskMaterial->SetFloat("_StencilOpFail", kOpReplace);
        mask->SetMaterial(maskMaterial);
        break;
    }
    default:
        bar->SetMaterial(nullptr); // the default material
        break;
    }
}

void ProgressBar::SetValue(float value) {
    m_Value = value;
    CalcArea();
}

// Only the value is clamped, not the two limits. With limits 0.1 and 0.9, a value of 0.25 gives
// 0.1 + 0.8 * 0.25 = 0.3.
float ProgressBar::FillFraction(float value) const {
    return minValue + (maxValue - minValue) * std::clamp(value, 0.0f, 1.0f);
}

// Maps a drawn position to a texture coordinate piece by piece, since the borders keep their size
// and only the middle stretches. With W = 200, S = 50 and borders of 10, b = 5 gives 0.1, b = 100
// gives 0.2 + 0.6 * 90 / 180 = 0.5, and b = 195 gives 45 / 50 = 0.9. Without a sprite width the
// result is 1, which also avoids dividing by zero.
float ProgressBar::ClipRange(float b, float W, float S, float L, float R) {
    if (S <= 0) return 1;
    if (b < L) return b / S;
    if (b > W - R) return (S - (W - b)) / S;
    float middle = W - L - R;
    if (middle <= 0) return L / S; // borders meet: b sits exactly on them
    return L / S + (1 - L / S - R / S) * (b - L) / middle;
}

void ProgressBar::CalcArea() {
    UIRectangle* area = FillArea.Get();
    if (!area) return;
    float W = area->Size().x;
    float v = FillFraction(m_Value);
    UIImage* bar = Bar.Get();
    UIRectangle* rtBar = m_rtBar.Get();
    if (bar && rtBar) {
        switch (barType) {
        case ProgressBarType::UVClip: {
            float S = 0, L = 0, R = 0;
            if (const auto& sprite = bar->GetSprite()) {
                S = sprite->Region().width;
                L = sprite->Borders().left;
                R = sprite->Borders().right;
            }
            bar->GetMaterial()->SetFloat("_Range", ClipRange(v * W, W, S, L, R));
            bar->SetVerticesDirty();
            break;
        }
        case ProgressBarType::MaskClip:
            if (UIRectangle* mask = m_rtMask.Get()) mask->SetSizeWithCurrentAnchors(UIRectangle::Axis::Horizontal, v * W);
            break;
        case ProgressBarType::InMaskClip:
            // The two offsets cancel for a bar parented to the mask. At v = 0.25 and W = 200 the
            // mask sits at -150 and the bar at +150.
            if (UIRectangle* mask = m_rtMask.Get()) mask->SetLocalPosition({-(1 - v) * W, 0, 0});
            rtBar->SetLocalPosition({(1 - v) * W, 0, 0});
            break;
        case ProgressBarType::Extend:
            rtBar->SetSizeWithCurrentAnchors(UIRectangle::Axis::Horizontal, v * W);
            break;
        }
    }
    // Runs for each bar type, and keeps the marker's own height.
    if (UIRectangle* blink = m_rtBlink.Get()) blink->SetAnchoredPosition({v * W, blink->AnchoredPosition().y});
}

void ToggleSilder::SetValue(int32_t value) {
    toggleValue = value;
    CalcArea();
}

void ToggleSilder::CalcArea() {
    // SetValue has already stored the number, so an index out of range stays readable through
    // Value while the display keeps its last state.
    if (toggleValue < 0 || toggleValue >= static_cast<int32_t>(listToggles.size())) return;
    for (size_t i = 0; i < listToggles.size(); ++i)
        if (auto* option = listToggles[i].Get()) option->SetActive(static_cast<int32_t>(i) != toggleValue);
    auto* chosen = listToggles[toggleValue].Get();
    // Copies a local position, so the mark lines up with the option only when both share the same
    // parent space.
    if (auto* mark = toggleMark.Get(); mark && chosen) mark->SetLocalPosition(chosen->LocalPosition());
}

} // namespace velmor
