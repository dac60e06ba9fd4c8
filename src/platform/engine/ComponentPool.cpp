#include "platform/engine/ComponentPool.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace velmor::platform::component_pool {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGrain = alignof(std::max_align_t);
// Larger components are rare (a component keeps its bulk in members of its own).
constexpr std::size_t kLargest = 1024;
constexpr std::size_t kFirstSlab = 4096;
constexpr std::size_t kLargestSlab = 256 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// The blocks of one size: the freed ones first (newest first), then the rest of the newest
// slab. Slabs double in size up to kLargestSlab, so a program with a few components stays small.
struct SizeClass {
    FreeBlock* freed = nullptr;
    std::byte* next = nullptr;
    std::byte* end = nullptr;
    std::size_t slabBytes = kFirstSlab / 2;
};

struct Pool {
    std::mutex mutex;
    std::array<SizeClass, kLargest / kGrain> classes;
    // Slabs live as long as the process: a block may be freed at any time until it ends.
    std::vector<std::unique_ptr<std::byte[]>> slabs;
};

Pool& ThePool() {
    static Pool* pool = new Pool; // never destroyed: components may outlive static destruction
    return *pool;
}

constexpr std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

} // namespace

void* Allocate(std::size_t bytes) {
    if (!kPooled || bytes == 0 || bytes > kLargest) return ::operator new(bytes);
    const std::size_t index = ClassOf(bytes);
    const std::size_t blockBytes = (index + 1) * kGrain;
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[index];
    if (FreeBlock* b = c.freed) {
        c.freed = b->next;
        return b;
    }
    if (c.next == c.end) {
        c.slabBytes = std::min(2 * c.slabBytes, kLargestSlab);
        const std::size_t count = std::max<std::size_t>(1, c.slabBytes / blockBytes);
        pool.slabs.push_back(std::make_unique_for_overwrite<std::byte[]>(count * blockBytes));
        c.next = pool.slabs.back().get();
        c.end = c.next + count * blockBytes;
    }
    void* block = c.next;
    c.next += blockBytes;
    return block;
}

void Free(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (!kPooled || bytes == 0 || bytes > kLargest) {
        ::operator delete(block);
        return;
    }
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    SizeClass& c = pool.classes[ClassOf(bytes)];
    c.freed = new (block) FreeBlock{c.freed};
}

} // namespace velmor::platform::component_pool
