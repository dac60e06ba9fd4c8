/*
 * Sits between a Lua state and its allocator and recycles freed blocks of 128 KiB or more. A freed
 * large block is parked in a slot, and a later new allocation of exactly that size takes it out
 * again. Everything else, resizes included, goes to the inner allocator. The slots and the held
 * byte count change together.
 */
#include "platform/lua/LargeBlockCache.h"

namespace velmor::platform::lua {

void LargeBlockCache::Install(lua_State* L) {
    m_Inner = lua_getallocf(L, &m_InnerData);
    lua_setallocf(L, &LargeBlockCache::Allocate, this);
}

void LargeBlockCache::Uninstall(lua_State* L) {
    if (!m_Inner) return;
    // Must come first: giving blocks back still uses m_Inner, and the null set below turns a
    // repeated call into a no-op.
    GiveBackAll();
    lua_setallocf(L, m_Inner, m_InnerData);
    m_Inner = nullptr;
}

// Every small block goes straight through: this runs for each string and table the script makes.
void* LargeBlockCache::Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* self = static_cast<LargeBlockCache*>(ud);
    if (nsize < kLargeBlock && osize < kLargeBlock) [[likely]]
        return self->m_Inner(self->m_InnerData, ptr, osize, nsize);
    return self->LargeAllocate(ptr, osize, nsize);
}

void* LargeBlockCache::LargeAllocate(void* ptr, size_t osize, size_t nsize) {
    if (ptr && nsize == 0) {
        if (!Keep(ptr, osize)) m_Inner(m_InnerData, ptr, osize, 0);
        return nullptr;
    }
    if (!ptr && nsize) {
        if (void* block = Take(nsize)) return block;
    }
    void* block = m_Inner(m_InnerData, ptr, osize, nsize);
    if (!block && nsize && m_HeldBytes) { // out of memory: what is held may make the room
        GiveBackAll();
        block = m_Inner(m_InnerData, ptr, osize, nsize);
    }
    return block;
}

bool LargeBlockCache::Keep(void* block, size_t size) {
    if (size < kLargeBlock || size > kMaxHeldBytes) return false;
    for (;;) {
        int free = -1, oldest = -1;
        for (int i = 0; i < kSlots; ++i) {
            if (!m_Slots[i].block) free = i;
            else if (oldest < 0 || m_Slots[i].age < m_Slots[oldest].age) oldest = i;
        }
        // With 1 MiB and 2 MiB held, a 2 MiB block would make 5 MiB, so the older one goes back;
        // if that was the 1 MiB block, the next pass fits exactly 4 MiB. The size test above
        // ensures that emptying the slots always makes room, so the loop ends.
        if (free >= 0 && m_HeldBytes + size <= kMaxHeldBytes) {
            m_Slots[free] = {block, size, ++m_Clock};
            m_HeldBytes += size;
            return true;
        }
        GiveBack(oldest); // no slot or no room: the block kept longest ago goes back
    }
}

void* LargeBlockCache::Take(size_t size) {
    for (Slot& slot : m_Slots) {
        // Only an exact match will do, since Lua later frees the block with the size it asked for
        // here.
        if (slot.block && slot.size == size) {
            void* block = slot.block;
            m_HeldBytes -= size;
            slot = {};
            return block;
        }
    }
    return nullptr;
}

void LargeBlockCache::GiveBack(int slot) {
    Slot& s = m_Slots[slot];
    m_Inner(m_InnerData, s.block, s.size, 0);
    m_HeldBytes -= s.size;
    s = {};
}

void LargeBlockCache::GiveBackAll() {
    for (int i = 0; i < kSlots; ++i)
        if (m_Slots[i].block) GiveBack(i);
}

} // namespace velmor::platform::lua
