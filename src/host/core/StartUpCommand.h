#pragma once
#include "host/core/ControllerCommand.h"

namespace velmor {

// Runs once at start: the status view, the subsystems' commands (the socket command), then
// every manager in its fixed order (Lua, Panel, Sound, Timer as "TimeManager", Network,
// Resource, Thread, ObjectPool, Game). The commands and managers are the application's
// wiring (AppWiring.h). Each manager's creation hook runs inside its addition.
class StartUpCommand : public ControllerCommand {
public:
    void Execute(IMessage& message) override;
};

} // namespace velmor
