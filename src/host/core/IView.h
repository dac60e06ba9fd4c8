/*
 * Lets a sender pass a message to a view without knowing its class.
 */
#pragma once
#include "host/core/IMessage.h"

namespace velmor {

class IView {
public:
    virtual ~IView() = default;
    virtual void OnMessage(IMessage& message) = 0;
};

} // namespace velmor
