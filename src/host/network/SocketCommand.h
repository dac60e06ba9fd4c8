#pragma once
// SocketCommand: registered under "DispatchMessage"; a fresh instance runs for each
// dispatched socket event. Its body is a SocketEvent; the command calls the script function
// Network.OnSocket(code, buffer) and ignores its results. A notification without a body is
// ignored. Errors raised by the script propagate to the sender. Given the first event of a
// frame's batch, it hands the whole batch to the scripts in one call (SocketDispatcher.h).
#include "host/core/ControllerCommand.h"

namespace velmor {

class SocketCommand : public ControllerCommand {
public:
    void Execute(IMessage& message) override;
};

} // namespace velmor
