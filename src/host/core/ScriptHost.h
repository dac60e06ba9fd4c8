#pragma once
// What the subsystems below scripting need of the running scripts, without depending on the
// Lua manager: call a script function by name, the script-binding logger, a full garbage
// collection. The Lua manager implements it; core finds it under the Lua manager's
// registration name.
#include <optional>
#include <span>
#include <string_view>

#include "platform/lua/LuaValue.h"

namespace velmor::platform::lua {
class Logger;
class LuaState;
}

namespace velmor {

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // module.func(args...) ("Main", "Start"); its results, or nullopt when the state is
    // closed or there is no such function (the runtime logs that). Lua errors come back as
    // LuaException.
    virtual std::optional<platform::lua::LuaValue::Array> CallScript(std::string_view module, std::string_view func,
                                                                   std::span<const platform::lua::LuaValue> args) = 0;
    // The running state's logger, or nullptr once the state is closed.
    virtual platform::lua::Logger* ScriptLog() = 0;
    // A full collection of the script heap; nothing once the state is closed.
    virtual void CollectScriptGarbage() = 0;
    // The state scripts run in (for callers that batch their own calls into it, such as
    // the socket dispatch), or nullptr when there is none.
    virtual platform::lua::LuaState* ScriptState() = 0;
};

// The script host registered in the current application, or nullptr (no context, no
// facade yet, or no Lua manager). Never creates the facade. Throws InvalidCastError when
// the name is taken by something else. Main thread.
ScriptHost* RegisteredScriptHost();

// The script-binding logger as host components write to it: the running state's logger
// (so its switch and sink apply), or, with no running state, a logger writing to the
// current application's engine log (stderr without one). Main thread.
platform::lua::Logger& ScriptLogger();

} // namespace velmor
