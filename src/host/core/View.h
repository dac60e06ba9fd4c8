#pragma once
#include "host/core/Base.h"
#include "host/core/IView.h"

namespace velmor {

// A component that receives notifications it subscribed to.
class View : public Base, public IView {
public:
    const char* KindName() const override { return "View"; }
    void OnMessage(IMessage& message) override {}
};

} // namespace velmor
