#pragma once
#include "platform/engine/Component.h"

namespace velmor {

// The entry component, placed on an object of the first scene: when first enabled, it
// starts the application (AppFacade::Instance().StartUp()).
class Main : public platform::Component {
public:
    const char* KindName() const override { return "Main"; }

protected:
    void OnStart() override;
};

} // namespace velmor
