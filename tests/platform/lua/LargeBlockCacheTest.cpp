// Large blocks a state frees come back for its next allocations of the same size: a script
// that makes many short-lived strings (reading lines) no longer maps and faults in a fresh
// string table at every collection cycle.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "platform/lua/LargeBlockCache.h"

namespace {

using velmor::platform::lua::LargeBlockCache;

// In a heap of about 300 KB, garbage strings pile up past 16,384 between collections: the
// string table doubles to 128 KiB and halves again at each sweep, dozens of times.
constexpr const char* kHeap = "keep = {} for i = 1, 10000 do keep[i] = {} end";
constexpr const char* kRounds = R"(
local total = 0
for i = 1, 300000 do total = total + #(i .. "") end
return total
)";
constexpr double kRoundsTotal = 9 + 90 * 2 + 900 * 3 + 9000 * 4 + 90000 * 5 + 200001 * 6;

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults taken by the rounds in a fresh state with that heap, with or without the cache.
long FaultsOfRounds(bool cached, size_t* heldAtEnd = nullptr) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    LargeBlockCache cache;
    if (cached) cache.Install(L);
    EXPECT_EQ(luaL_dostring(L, kHeap), 0);
    EXPECT_EQ(luaL_dostring(L, kRounds), 0); // the heap grows to its working size
    lua_pop(L, 1);
    const long before = MinorFaults();
    EXPECT_EQ(luaL_dostring(L, kRounds), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tonumber(L, -1), kRoundsTotal);
    const long faults = MinorFaults() - before;
    if (heldAtEnd) *heldAtEnd = cache.HeldBytes();
    EXPECT_LE(cache.HeldBytes(), LargeBlockCache::kMaxHeldBytes);
    cache.Uninstall(L); // the held blocks go back before the allocator closes
    lua_close(L);
    return faults;
}

TEST(LargeBlockCacheTest, FreedLargeBlocksServeTheNextAllocationsOfTheirSize) {
    size_t held = 0;
    const long cached = FaultsOfRounds(true, &held);
    const long plain = FaultsOfRounds(false);
    EXPECT_GT(held, 0u);
    // Without the cache each cycle faults a fresh 128 KiB table in (32 pages).
    EXPECT_LT(cached * 4, plain) << "cached " << cached << " faults, plain " << plain;
}

TEST(LargeBlockCacheTest, BlocksBeyondTheBoundGoStraightBackAndAllocationsStillWork) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    LargeBlockCache cache;
    cache.Install(L);
    // 20 MB strings: each is over the bound, so none is held; 1 to 4 MB ones fill the room.
    ASSERT_EQ(luaL_dostring(L, R"(
      for i = 1, 3 do local s = string.rep("y", 20000000) assert(#s == 20000000) end
      collectgarbage()
      for size = 1, 8 do local s = string.rep("z", size * 1000000) end
      collectgarbage()
      return #string.rep("w", 5000000)
    )"), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tonumber(L, -1), 5000000);
    EXPECT_LE(cache.HeldBytes(), LargeBlockCache::kMaxHeldBytes);
    EXPECT_GT(cache.HeldBytes(), 0u);
    cache.Uninstall(L);
    EXPECT_EQ(cache.HeldBytes(), 0u);
    lua_close(L);
}

} // namespace
