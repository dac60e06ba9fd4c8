#pragma once
// The one place where C++ exceptions become Lua errors.
//
// Lua raises errors by unwinding past C frames (longjmp, or LuaJIT's own unwinder), so a
// Lua error must never be raised while a C++ destructor is pending or from inside a catch
// block. Every C function the runtime gives to Lua therefore does its work in a function
// of this shape, called through CallGuarded: RunCatching turns an escaping std::exception
// into a message on the stack, its frame ends, and only then is lua_error called.
#include <lua.hpp>

#include <exception>
#include <string>

#include "platform/lua/Errors.h"

namespace velmor::platform::lua {

using GuardedFunction = int (*)(lua_State* L, void* data);

// Runs fn(L, data) and returns its result count. If it throws a std::exception, pushes
// the message and returns -1: a LuaException's message as it is (it already names its
// place), any other message prefixed with the calling script's position.
int RunCatching(lua_State* L, GuardedFunction fn, void* data);

// Keeps the message of an exception caught by RunCatchingInline (inside its catch), and
// pushes the kept message after the catch has ended. The message waits in thread-local
// storage, so the call that raised nothing builds no string.
void KeepCaughtMessage(const LuaException& e);
void KeepCaughtMessage(const std::exception& e);
int PushCaughtMessage(lua_State* L);

// RunCatching for a callable the compiler can see, so that a bound function's work is
// inlined into its lua_CFunction instead of being reached through a pointer.
template <class F>
inline int RunCatchingInline(lua_State* L, F&& fn) {
    try {
        return fn();
    } catch (const LuaException& e) {
        KeepCaughtMessage(e);
    } catch (const std::exception& e) {
        KeepCaughtMessage(e);
    }
    return PushCaughtMessage(L);
}

inline int CallGuarded(lua_State* L, GuardedFunction fn, void* data) {
    int results = RunCatching(L, fn, data);
    if (results < 0) return lua_error(L);
    return results;
}

// Adapts a plain `int F(lua_State*)` that may throw into a lua_CFunction.
template <int (*F)(lua_State*)>
int Guarded(lua_State* L) {
    return CallGuarded(
        L, [](lua_State* s, void*) { return F(s); }, nullptr);
}

} // namespace velmor::platform::lua
