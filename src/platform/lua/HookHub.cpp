#include "platform/lua/HookHub.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace velmor::platform::lua {

namespace {

// Hubs by the state's allocator data, which every coroutine of a state shares and no other
// state has. Each thread remembers its last lookup: a hook fires on every line.
std::mutex g_HubsMutex;
std::unordered_map<void*, std::unique_ptr<HookHub>> g_Hubs;
std::atomic<uint64_t> g_HubsGeneration{1};

struct HubCache {
    void* key = nullptr;
    HookHub* hub = nullptr;
    uint64_t generation = 0;
};
thread_local HubCache t_Cache;

void* StateKey(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return ud;
}

HookHub* FindHub(lua_State* L) {
    void* key = StateKey(L);
    const uint64_t generation = g_HubsGeneration.load(std::memory_order_acquire);
    if (t_Cache.key == key && t_Cache.generation == generation) return t_Cache.hub;
    std::lock_guard lock(g_HubsMutex);
    auto it = g_Hubs.find(key);
    t_Cache = {key, it == g_Hubs.end() ? nullptr : it->second.get(), generation};
    return t_Cache.hub;
}

} // namespace

HookHub& HooksOf(lua_State* L) {
    if (HookHub* hub = FindHub(L)) return *hub;
    std::lock_guard lock(g_HubsMutex);
    auto& slot = g_Hubs[StateKey(L)];
    if (!slot) slot = std::make_unique<HookHub>(L);
    g_HubsGeneration.fetch_add(1, std::memory_order_acq_rel);
    return *slot;
}

void ForgetHooks(lua_State* L) {
    std::unique_ptr<HookHub> gone;
    {
        std::lock_guard lock(g_HubsMutex);
        auto it = g_Hubs.find(StateKey(L));
        if (it == g_Hubs.end()) return;
        gone = std::move(it->second);
        g_Hubs.erase(it);
        g_HubsGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
}

HookHub::HookHub(lua_State* main) : m_Main(main) {}

HookHub::~HookHub() = default; // the state is closing: its hook goes with it

void HookHub::Add(HookUser& user, int mask, int count) {
    auto it = std::find_if(m_Users.begin(), m_Users.end(), [&](const Entry& e) { return e.user == &user; });
    if (it != m_Users.end()) *it = {&user, mask, count};
    else m_Users.push_back({&user, mask, count});
    Install();
}

void HookHub::Remove(HookUser& user) {
    std::erase_if(m_Users, [&](const Entry& e) { return e.user == &user; });
    Install();
}

void HookHub::KeepCompilerOff() {
    m_KeptOff = true;
    luaJIT_setmode(m_Main, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    luaJIT_setmode(m_Main, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
}

void HookHub::Install() {
    int mask = 0, count = 0;
    bool compilerOff = false;
    for (const Entry& e : m_Users) {
        mask |= e.mask;
        if (e.mask & LUA_MASKCOUNT) count = count == 0 ? e.count : std::min(count, e.count);
        compilerOff = compilerOff || (e.mask && !e.user->KeepsCompiler());
    }
    if (count <= 0) mask &= ~LUA_MASKCOUNT;
    // Compiled traces run without calling the hook: flush them and keep the compiler off
    // while a user must see every line or count every instruction.
    if (compilerOff && !m_CompilerOff) {
        luaJIT_setmode(m_Main, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
        luaJIT_setmode(m_Main, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    } else if (!compilerOff && m_CompilerOff && !m_KeptOff) {
        luaJIT_setmode(m_Main, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
    }
    m_CompilerOff = compilerOff;
    if (!(mask & LUA_MASKLINE)) {
        m_Threads.clear();
        m_LastThread = nullptr;
        m_LastPasses = nullptr;
    }
    m_Mask = mask;
    m_Count = count;
    Reinstall();
}

void HookHub::Reinstall() { lua_sethook(m_Main, m_Mask ? &HookHub::Hook : nullptr, m_Mask, m_Count); }

void RestoreHooks(lua_State* L) {
    if (HookHub* hub = FindHub(L)) hub->Reinstall();
    else lua_sethook(L, nullptr, 0, 0);
}

void HookHub::Hook(lua_State* L, lua_Debug* ar) {
    if (HookHub* hub = FindHub(L)) hub->Dispatch(L, ar);
}

HookHub::ThreadPasses& HookHub::PassesOf(lua_State* L) {
    if (L == m_LastThread) return *m_LastPasses;
    // Coroutines that ended leave their entry behind; a bound keeps the table small.
    if (m_Threads.size() > 4096) m_Threads.clear();
    ThreadPasses& passes = m_Threads[L];
    m_LastThread = L;
    m_LastPasses = &passes;
    return passes;
}

bool HookHub::NewPass(lua_State* L, lua_Debug* ar, bool& entered) {
    lua_State* previous = m_LastThread;
    ThreadPasses& passes = PassesOf(L);
    auto& frames = passes.frames;
    const int base = ar->i_ci;
    bool cameBack = false;
    while (!frames.empty() && frames.back().base > base) {
        frames.pop_back();
        cameBack = true;
    }
    // A coroutine resumed by another continues the line it yielded on; the thread that
    // resumed it, when the coroutine yields back, reports nothing for the rest of its line.
    if (previous && previous != L && lua_status(previous) != LUA_YIELD) {
        lua_Debug probe;
        if (lua_getstack(previous, 0, &probe)) cameBack = true;
    }
    if (!frames.empty() && frames.back().base == base) {
        Frame& f = frames.back();
        if (f.source == ar->source && f.linedefined == ar->linedefined) {
            entered = false;
            if (cameBack && f.line == ar->currentline) return false; // back from a call on this line
            f.line = ar->currentline;
            return true;
        }
        f = {base, ar->currentline, ar->source, ar->linedefined}; // a tail call replaced the frame
        entered = true;
        return true;
    }
    frames.push_back({base, ar->currentline, ar->source, ar->linedefined});
    entered = true;
    return true;
}

void HookHub::Dispatch(lua_State* L, lua_Debug* ar) {
    switch (ar->event) {
    case LUA_HOOKLINE: {
        lua_getinfo(L, "S", ar);
        bool entered = false;
        if (!NewPass(L, ar, entered)) return;
        for (size_t i = 0; i < m_Users.size(); ++i)
            if (m_Users[i].mask & LUA_MASKLINE) m_Users[i].user->OnLine(L, ar, entered);
        return;
    }
    case LUA_HOOKCOUNT:
        for (size_t i = 0; i < m_Users.size(); ++i)
            if (m_Users[i].mask & LUA_MASKCOUNT) m_Users[i].user->OnCount(L, ar);
        return;
    default:
        for (size_t i = 0; i < m_Users.size(); ++i)
            if (m_Users[i].mask & (LUA_MASKCALL | LUA_MASKRET)) m_Users[i].user->OnCallOrReturn(L, ar);
        return;
    }
}

} // namespace velmor::platform::lua
