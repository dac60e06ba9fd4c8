#pragma once
#include "host/core/ControllerCommand.h"

namespace velmor {

// Runs for each "DispatchMessage": hands one socket event to the scripts.
class SocketCommand : public ControllerCommand {
public:
    void Execute(IMessage& message) override {}
};

} // namespace velmor
