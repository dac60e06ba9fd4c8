#pragma once
// FitSafeArea: when first enabled, sets its rectangle's anchors to the screen's safe area as
// a fraction of the root canvas (the object named "Canvas", looked up once per application
// and shared by its instances); offsets stay. It runs once: a later change of the safe area is not followed.
// Without that canvas the anchors stay as they are.
#include "platform/engine/Component.h"
#include "platform/ui/Canvas.h"

namespace velmor {

class FitSafeArea : public platform::Component {
public:
    const char* KindName() const override { return "FitSafeArea"; }

protected:
    void OnEnable() override;

private:
    bool m_Fitted = false;
};

} // namespace velmor
