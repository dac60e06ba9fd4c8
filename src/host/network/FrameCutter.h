#pragma once
// FrameCutter: the receive accumulator of the socket client. It cuts a TCP byte stream into
// frames (uint16 little-endian payload length, then the payload) and keeps the bytes that do
// not yet make a whole frame for the next read.
//
// A frame is cut only while more than 2 bytes remain, so an empty-payload frame ("00 00") that
// ends the data waits until at least one more byte arrives behind it. The pending tail is
// therefore nothing, one byte, a lone length field, or a length field with part of its payload.
//
// Reads land in the accumulator itself (Space, then Commit) and whole frames are cut where they
// lie: Take hands them over as one block, back to back in their wire form, with no copy. The
// only bytes ever copied are those of a frame still incomplete when its block is taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace velmor {

// An allocator whose resize leaves new bytes uninitialised: a read fills them.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    // GCC 12 at -O3 vectorises the copies of a growing vector through this construct and then
    // sizes the fresh block by one element ("writing 2 bytes into a region of size 1"): each
    // call constructs exactly one U in storage the vector allocated for it, so it is false.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
#pragma GCC diagnostic pop
};
using FrameBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Whole frames back to back in their wire form: [uint16 LE length][payload]...
struct FrameRun {
    FrameBytes bytes;
    std::uint32_t count = 0;
};

class FrameCutter {
public:
    static constexpr std::size_t LengthFieldSize = 2;
    static constexpr std::size_t MaxPayload = 0xFFFF;
    static constexpr std::size_t NoShortFrame = static_cast<std::size_t>(-1);
    // New blocks get this much more than asked for: a block handed back after its run (see
    // SpareFrameBlocks) can then take a whole later turn behind a pending tail.
    static constexpr std::size_t Slack = 4096;

    // Room for up to `n` more bytes at the end of the accumulated ones, for a read to fill; a new
    // block gets at least `room` bytes of capacity. Commit must follow before any other call.
    std::span<std::uint8_t> Space(std::size_t n, std::size_t room) {
        m_Filling = m_Bytes.size();
        if (m_Bytes.capacity() - m_Filling < n)
            m_Bytes.reserve(std::max({m_Filling + n, room + Slack, 2 * m_Bytes.capacity()}));
        m_Bytes.resize(m_Filling + n);
        return {m_Bytes.data() + m_Filling, n};
    }

    // `n` bytes of the last Space were filled (0 when the read failed): cuts the frames they
    // complete. A frame whose payload is shorter than `minPayload` is not cut: cutting stops in
    // front of it and its payload size is returned (the frames before it stay cut); otherwise
    // NoShortFrame.
    std::size_t Commit(std::size_t n, std::size_t minPayload = 0) {
        m_Bytes.resize(m_Filling + n);
        const std::uint8_t* p = m_Bytes.data();
        const std::size_t size = m_Bytes.size();
        std::size_t pos = m_Cut, frames = 0, shortFrame = NoShortFrame;
        while (size - pos > LengthFieldSize) {
            const std::size_t length = ReadLength(p + pos);
            if (size - pos - LengthFieldSize < length) break;
            if (length < minPayload) {
                shortFrame = length;
                break;
            }
            pos += LengthFieldSize + length;
            ++frames;
        }
        m_Cut = pos;
        m_Frames += static_cast<std::uint32_t>(frames);
        return shortFrame;
    }

    // Frames cut and not yet taken, and their bytes.
    std::uint32_t Frames() const { return m_Frames; }
    std::size_t CutBytes() const { return m_Cut; }
    // Bytes received and not yet cut as whole frames.
    std::size_t Pending() const { return m_Bytes.size() - m_Cut; }

    // Hands over the cut frames in their block (nothing when none are cut); the pending bytes
    // stay, moved to a new block with room for `room` bytes behind them: `spare` (a block an
    // earlier run gave back) when it has that room.
    FrameRun Take(std::size_t room, FrameBytes spare = {}) {
        FrameRun run;
        if (m_Frames == 0) return run;
        FrameBytes next;
        if (spare.capacity() >= Pending() + room) {
            next.swap(spare);
            next.clear();
        } else if (Pending() > 0) {
            next.reserve(Pending() + room + Slack);
        }
        if (Pending() > 0)
            next.insert(next.end(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Cut), m_Bytes.end());
        m_Bytes.resize(m_Cut);
        run.bytes.swap(m_Bytes);
        run.count = m_Frames;
        m_Bytes.swap(next);
        m_Cut = 0;
        m_Frames = 0;
        return run;
    }

    // Copies `data` in and calls onFrame(std::span<const std::uint8_t> payload) for every whole
    // frame, in stream order; the frames are then dropped. The span is valid only during the
    // call. If onFrame throws, the exception propagates and the pending bytes are unspecified:
    // Clear() before feeding again.
    template <class OnFrame>
    void Feed(std::span<const std::uint8_t> data, OnFrame&& onFrame) {
        std::span<std::uint8_t> space = Space(data.size(), data.size());
        if (!data.empty()) std::memcpy(space.data(), data.data(), data.size());
        Commit(data.size());
        const std::uint8_t* p = m_Bytes.data();
        for (std::size_t pos = 0; pos < m_Cut;) {
            const std::size_t length = ReadLength(p + pos);
            onFrame(std::span<const std::uint8_t>(p + pos + LengthFieldSize, length));
            pos += LengthFieldSize + length;
        }
        m_Bytes.erase(m_Bytes.begin(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Cut));
        m_Cut = 0;
        m_Frames = 0;
    }

    // Drops everything (a new connection starts with an empty accumulator).
    void Clear() {
        m_Bytes.clear();
        m_Cut = 0;
        m_Frames = 0;
    }

private:
    static std::size_t ReadLength(const std::uint8_t* p) { return std::size_t(p[0]) | (std::size_t(p[1]) << 8); }

    velmor::FrameBytes m_Bytes; // cut frames [0, m_Cut), then the pending bytes
    std::size_t m_Cut = 0;
    std::uint32_t m_Frames = 0;
    std::size_t m_Filling = 0; // where the last Space began
};

// Blocks of whole turns that runs give back once dispatched, for later turns to read into:
// memory fresh from the system costs a page fault per page at its first read, a freed block
// that the allocator hands back to the system pays them again. A frame may find dozens of
// whole turns queued: up to `Kept` blocks wait, what the default receive bound holds (4 MiB),
// memory the client was using a moment before.
// Any thread (a run may be released where it was dispatched).
class SpareFrameBlocks {
public:
    static constexpr std::size_t Kept = 64;

    FrameBytes Take() {
        std::lock_guard lock(m_Mutex);
        if (m_Blocks.empty()) return {};
        FrameBytes b = std::move(m_Blocks.back());
        m_Blocks.pop_back();
        return b;
    }
    void Give(FrameBytes block) {
        std::lock_guard lock(m_Mutex);
        if (m_Blocks.size() < Kept) m_Blocks.push_back(std::move(block));
    }
    // Small turns again: the blocks are not worth their memory.
    void Drop() {
        std::lock_guard lock(m_Mutex);
        m_Blocks.clear();
    }

private:
    std::mutex m_Mutex;
    std::vector<FrameBytes> m_Blocks;
};

} // namespace velmor
