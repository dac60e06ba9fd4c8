#pragma once
// Ends a script that never gives its frame back (`while true do end`) at a wall-clock
// deadline or at a stop signal: a Lua count hook, armed only on states that have a limit
// (the hook turns the state's JIT compiler off, as compiled loops would never reach it),
// raises an error in the running script. The hook looks at the deadline of the bot its
// thread is stepping (a Watch in scope on that thread), so one hook serves every bot.
#include <chrono>

#include <lua.hpp>

namespace velmor::player {

class LuaWatch {
public:
    using Clock = std::chrono::steady_clock;
    // The calling thread runs the state's scripts until the watch goes out of scope.
    explicit LuaWatch(Clock::time_point deadline);
    ~LuaWatch();
    LuaWatch(const LuaWatch&) = delete;
    LuaWatch& operator=(const LuaWatch&) = delete;
    // Whether the hook raised its error under this watch.
    bool Fired() const { return m_Fired; }

    // Installs the hook on `L` (once, before its scripts run).
    static void Arm(lua_State* L);

    static void Hook(lua_State* L, lua_Debug*);

private:
    Clock::time_point m_Deadline;
    bool m_Fired = false;
    LuaWatch* m_Outer;
};

} // namespace velmor::player
