#pragma once
// Keeps a few freed large blocks of a Lua state for its next allocations of the same size.
//
// LuaJIT's allocator maps every block of 128 KiB or more on its own and unmaps it when freed.
// Some blocks come and go in a cycle: the string table doubles while garbage strings pile up
// and halves again at each sweep, and the temporary buffer shrinks at each collection. A
// script that reads lines or builds strings then pays a fresh mapping, its page faults and an
// unmapping at every collection cycle (a 2M-line read: about 6,000 page faults, where the
// same script in a smaller heap has 200). Held blocks are the same allocator's own, so every
// block can go back to it; they are bounded in number and bytes, and given back before the
// state closes and whenever an allocation fails.
#include <lua.hpp>

#include <cstddef>

namespace velmor::platform::lua {

class LargeBlockCache {
public:
    static constexpr size_t kLargeBlock = 128 * 1024; // the allocator maps blocks from this size
    static constexpr size_t kMaxHeldBytes = 4 * 1024 * 1024; // a swarm has a state per bot
    static constexpr int kSlots = 4;

    LargeBlockCache() = default;
    LargeBlockCache(const LargeBlockCache&) = delete;
    LargeBlockCache& operator=(const LargeBlockCache&) = delete;

    // Puts the cache between `L` and its allocator.
    void Install(lua_State* L);
    // Gives every held block back and the state its own allocator again (lua_close must free
    // the allocator's arena through it). Call before lua_close.
    void Uninstall(lua_State* L);

    size_t HeldBytes() const { return m_HeldBytes; }

private:
    static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize);
    void* LargeAllocate(void* ptr, size_t osize, size_t nsize);
    bool Keep(void* block, size_t size);
    void* Take(size_t size);
    void GiveBackAll();
    void GiveBack(int slot);

    struct Slot {
        void* block = nullptr;
        size_t size = 0;
        unsigned long long age = 0; // when it was kept: the oldest goes first
    };
    lua_Alloc m_Inner = nullptr;
    void* m_InnerData = nullptr;
    Slot m_Slots[kSlots];
    size_t m_HeldBytes = 0;
    unsigned long long m_Clock = 0;
};

} // namespace velmor::platform::lua
