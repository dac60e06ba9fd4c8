/*
 * Lets a caller run a command on a message without knowing its class.
 */
#pragma once
#include "host/core/IMessage.h"

namespace velmor {

class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void Execute(IMessage& message) = 0;
};

} // namespace velmor
