#pragma once
// UIButtonScale: scales its object on hover and press. The base scale is taken at creation
// from tweenTarget (the own object when unset); pointer enter tweens the own object's scale
// to base x hover, down to base x pressed, exit and up back to the base, each over `duration`
// seconds. A disabled component, or a button on the object whose interactable flag is off,
// does not scale. A new scale tween replaces the one running.
#include <memory>

#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Button.h"

namespace velmor {

class UIButtonScale : public platform::Component,
                      public platform::PointerEnterHandler,
                      public platform::PointerExitHandler,
                      public platform::PointerDownHandler,
                      public platform::PointerUpHandler {
public:
    const char* KindName() const override { return "UIButtonScale"; }

    platform::Ref<platform::SceneObject> tweenTarget;
    platform::Vec3 hover{1, 1, 1};
    platform::Vec3 pressed{0.95f, 0.95f, 0.95f};
    float duration = 0.05f;
    platform::Ref<platform::Button> button;

    platform::Vec3 BaseScale() const { return mScale; }

    void OnPointerEnter(platform::PointerEventData&) override;
    void OnPointerExit(platform::PointerEventData&) override;
    void OnPointerDown(platform::PointerEventData&) override;
    void OnPointerUp(platform::PointerEventData&) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void ScaleTo(platform::Vec3 factors);
    platform::Vec3 mScale{1, 1, 1};
    std::shared_ptr<platform::Tween> m_Tween;
};

} // namespace velmor
