#include "platform/lua/StateCore.h"

#include <utility>

#include "platform/lua/ChunkRewriter.h"
#include "platform/lua/Enum.h"
#include "platform/lua/FileSource.h"
#include "platform/lua/HookHub.h"

namespace velmor::platform::lua {

StateCore::StateCore(lua_State* state) : L(state) { m_Blocks.Install(state); }

StateCore::~StateCore() {
    Close();
    DropBindings();
}

void StateCore::DropBindings() {
    for (auto it = m_Bindings.rbegin(); it != m_Bindings.rend(); ++it)
        if (it->destroy) it->destroy(it->binding);
    m_Bindings.clear();
    m_Arena.release();
}

void StateCore::QueueUnref(int ref) {
    if (ref <= 0) return;
    std::lock_guard lock(m_PendingMutex);
    m_Pending.push_back(ref);
    m_HasPending.store(true, std::memory_order_release);
}

void StateCore::FreeReleased() {
    if (!L || !m_HasPending.load(std::memory_order_acquire)) return;
    std::vector<int> released;
    {
        // Swapping keeps the lock short: luaL_unref runs without it.
        std::lock_guard lock(m_PendingMutex);
        released.swap(m_Pending);
        m_HasPending.store(false, std::memory_order_release);
    }
    lua_State* thread = Thread();
    for (int ref : released) luaL_unref(thread, LUA_REGISTRYINDEX, ref);
}

size_t StateCore::PendingReleases() const {
    std::lock_guard lock(m_PendingMutex);
    return m_Pending.size();
}

void StateCore::Close() {
    lua_State* state = L;
    if (!state) return;
    if (ChunkRewriter* r = std::exchange(rewriter, nullptr)) r->Closing(state);
    L = nullptr;
    ForgetHooks(state); // its users stop hearing from a closing state
    m_Blocks.Uninstall(state);
    lua_close(state);
    DropBindings();
    std::lock_guard lock(m_PendingMutex);
    m_Pending.clear();
    m_HasPending.store(false);
}

} // namespace velmor::platform::lua
