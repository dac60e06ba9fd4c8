#pragma once
// Exceptions that cross the boundary between Lua and C++.
//
// C++ code (host classes, converters) throws these; the binder turns any std::exception
// escaping a bound function into a Lua error carrying what(). In the other direction a Lua
// error raised inside a call made from C++ comes back as a LuaException.
#include <stdexcept>
#include <string>

#include "platform/engine/TracedError.h"

namespace velmor::platform::lua {

// A Lua error raised while C++ called into Lua: the error message and the Lua traceback
// taken where it was raised. what() holds both, separated by a line break.
class LuaException : public TracedError {
public:
    using TracedError::TracedError;
};

// No call form of a bound function matches the arguments a script passed, or an argument
// cannot be converted. The text is the one scripts see, for example
// "invalid arguments to method: Velmor.PanelManager.CreatePanel".
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A script file asked for by name (DoFile, dofile) is in no search folder and no bundle.
class ScriptNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The state cannot be closed now: Lua is running (a script asked for the close from inside
// a call). Scripts see it as a Lua error; the state stays open.
class StateBusyError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The state has been disposed (or never created) and the operation needs it.
class StateClosedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace velmor::platform::lua
