#pragma once
// HookHub: the one debug hook of a Lua state, shared by whoever needs one (line coverage,
// the debugger, a profiler, a watchdog). LuaJIT keeps a single hook per VM for every
// coroutine, so a second lua_sethook would silently replace the first: users add themselves
// here instead, and the hub installs one hook with the union of their events. With no user
// there is no hook at all, and the JIT compiler runs as usual; while any user is present the
// compiler is off (compiled traces call no hook) and its traces are flushed, unless every user
// only polls now and then (KeepsCompiler) and can do without the compiled code.
//
// Line events reach users once per pass over a line: LuaJIT reports a line again when a
// Lua function returns into it, which the hub filters out, so "a line ran" counts exactly
// (a loop on one line counts each iteration). Each line event carries the function's
// source ("S" of lua_getinfo, already filled) and whether it is the first line of a new
// call. Main thread of the state only.
#include <lua.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace velmor::platform::lua {

class HookUser {
public:
    virtual ~HookUser() = default;
    // `ar` has event, currentline, source, short_src, what and linedefined filled; it may be
    // passed to lua_getinfo for more. `entered`: the first line of a call of this function.
    virtual void OnLine(lua_State* L, lua_Debug* ar, bool entered) { (void)L, (void)ar, (void)entered; }
    // Every `count` VM instructions (the smallest count asked for among the users).
    virtual void OnCount(lua_State* L, lua_Debug* ar) { (void)L, (void)ar; }
    // Calls and returns (LUA_HOOKCALL, LUA_HOOKRET, LUA_HOOKTAILRET).
    virtual void OnCallOrReturn(lua_State* L, lua_Debug* ar) { (void)L, (void)ar; }
    // True for a user that only polls (a count now and then) and need not hear from compiled
    // code: the compiler stays on for it.
    virtual bool KeepsCompiler() const { return false; }
};

class HookHub {
public:
    explicit HookHub(lua_State* main);
    ~HookHub();
    HookHub(const HookHub&) = delete;
    HookHub& operator=(const HookHub&) = delete;

    // `mask`: LUA_MASKLINE, LUA_MASKCOUNT, LUA_MASKCALL, LUA_MASKRET (or several). Adding a
    // user already present updates its mask and count.
    void Add(HookUser& user, int mask, int count = 0);
    void Remove(HookUser& user);
    bool Installed() const { return m_Mask != 0; }
    int Mask() const { return m_Mask; }
    // Sets the hook again as the users want it.
    void Reinstall();
    // Turns the compiler off for good: a hook user leaving no longer turns it back on.
    void KeepCompilerOff();

private:
    struct Entry {
        HookUser* user;
        int mask;
        int count;
    };
    struct Frame {
        int base;
        int line;
        const char* source;
        int linedefined;
    };
    // The frames seen on one coroutine, outermost first.
    struct ThreadPasses {
        std::vector<Frame> frames;
    };

    static void Hook(lua_State* L, lua_Debug* ar);
    void Dispatch(lua_State* L, lua_Debug* ar);
    // Whether this line event starts a new pass; sets `entered`.
    bool NewPass(lua_State* L, lua_Debug* ar, bool& entered);
    ThreadPasses& PassesOf(lua_State* L);
    void Install();

    lua_State* m_Main;
    std::vector<Entry> m_Users;
    int m_Mask = 0;
    int m_Count = 0;
    bool m_CompilerOff = false;
    bool m_KeptOff = false; // KeepCompilerOff
    lua_State* m_LastThread = nullptr;
    ThreadPasses* m_LastPasses = nullptr;
    std::unordered_map<lua_State*, ThreadPasses> m_Threads;
};

// The hub of the state `L` belongs to (any of its coroutines); made on first use and
// dropped by ForgetHooks when the state closes.
HookHub& HooksOf(lua_State* L);
void ForgetHooks(lua_State* L);
// Puts the hub's hook back after someone set a hook of their own for a while (the stop
// hook, which a signal handler arms), or clears the hook when the state has no hub.
void RestoreHooks(lua_State* L);

} // namespace velmor::platform::lua
