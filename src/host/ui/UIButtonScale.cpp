/*
 * Turns pointer events into short scale tweens that aim at multiples of a base scale stored once
 * at creation.
 */
#include "host/ui/UIButtonScale.h"

#include "platform/engine/SceneObject.h"
#include "platform/tween/Shortcuts.h"

namespace velmor {

using platform::Vec3;

void UIButtonScale::OnCreate() {
    // Settled first because the next line reads the base scale through it.
    if (!tweenTarget) tweenTarget = OwnerRef();
    mScale = tweenTarget->LocalScale();
    button = Owner().GetComponent<platform::Button>();
}

void UIButtonScale::OnDestroy() {
    if (m_Tween) m_Tween->Kill();
}

void UIButtonScale::ScaleTo(Vec3 factors) {
    if (!IsActiveAndEnabled()) return;
    if (platform::Button* b = button.Get(); b && !b->interactable) return;
    if (m_Tween) m_Tween->Kill();
    // Multiplies the stored base, not the current scale, so repeated presses do not add up: base 2
    // with factor 0.95 gives 1.9 each time.
    m_Tween = platform::LocalScale(Owner(), {mScale.x * factors.x, mScale.y * factors.y, mScale.z * factors.z}, duration);
}

void UIButtonScale::OnPointerEnter(platform::PointerEventData&) { ScaleTo(hover); }
void UIButtonScale::OnPointerExit(platform::PointerEventData&) { ScaleTo({1, 1, 1}); }
void UIButtonScale::OnPointerDown(platform::PointerEventData&) { ScaleTo(pressed); }
void UIButtonScale::OnPointerUp(platform::PointerEventData&) { ScaleTo({1, 1, 1}); }

} // namespace velmor
