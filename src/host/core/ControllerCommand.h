#pragma once
#include "host/core/ICommand.h"

namespace velmor {

// Base of the framework's commands; does nothing by itself.
class ControllerCommand : public ICommand {
public:
    void Execute(IMessage& message) override {}
};

} // namespace velmor
