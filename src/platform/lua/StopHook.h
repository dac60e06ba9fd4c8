#pragma once
// Stops running Lua code from outside it: a limit, a stop signal or os.exit arms a hook that
// raises an error at the next instructions the interpreter runs. Armed to last, it raises again
// and again until cleared, so a script's pcall cannot swallow the stop; armed once, it raises a
// single error and disarms itself (busted must still run its report after the case it ends).
// Arming is async-signal-safe (only lua_sethook and atomics): call it from a signal handler of
// the thread that runs Lua. Code compiled by the JIT runs no hooks until it leaves its trace.
#include <lua.hpp>

#include <string_view>

namespace velmor::platform::lua {

enum class StopMode { Once, Lasting };

// The error raised is `message`, which must outlive the hook (a literal or a static buffer).
void ArmStopHook(lua_State* L, const char* message, StopMode mode);
// Puts back the state's shared hook (HookHub.h), if it has one. L may be null: the message only.
void ClearStopHook(lua_State* L);
// Whether a stop hook is armed now.
bool StopHookArmed();
// Whether `line` (an error's text) is the armed stop's own error: no fault of the scripts.
bool IsStopError(std::string_view line);

} // namespace velmor::platform::lua
