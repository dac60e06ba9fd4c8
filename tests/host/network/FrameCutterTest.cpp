// Frame extraction in process: every split point of a stream, the empty-payload rule, frames
// longer than one read, and reads landing in the accumulator with whole frames taken in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/network/FrameCutter.h"

namespace velmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds FrameCutter streams of length-prefixed frames and checks which frames come out, when, and
// how many bytes stay pending. Frame builds the wire form: two length bytes, low byte first, then
// the payload, so 300 bytes are announced as 2C 01. The earlier tests use Feed, which hands
// payloads to a callback. The later ones go through Space, Commit and Take, which return whole
// frames as one block with their length bytes still in place.
Bytes Frame(const Bytes& payload) {
    Bytes f(2 + payload.size());
    f[0] = static_cast<std::uint8_t>(payload.size());
    f[1] = static_cast<std::uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), f.begin() + 2);
    return f;
}

struct Cut {
    FrameCutter cutter;
    std::vector<Bytes> frames;
    void Feed(const Bytes& data) { Feed(data.data(), data.size()); }
    void Feed(const std::uint8_t* p, std::size_t n) {
        // The payload is copied inside the callback, so the recorded frames do not depend on the
        // cutter's buffer after Feed returns.
        cutter.Feed(std::span<const std::uint8_t>(p, n),
                    [this](std::span<const std::uint8_t> payload) { frames.emplace_back(payload.begin(), payload.end()); });
    }
};

TEST(FrameCutterTest, EveryTwoWaySplitDeliversEachFrameOnceInOrder) {
    const std::vector<Bytes> payloads{{0xE9, 0x03, 'a'}, {0x01, 0x00}, Bytes(300, 0x5A), {0x07, 0x00, 1, 2, 3}};
    Bytes stream;
    for (const auto& p : payloads) {
        const Bytes f = Frame(p);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // The range takes in both ends, where one of the two feeds is empty, and the splits that part
    // the two bytes of a length.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        Cut c;
        c.Feed(stream.data(), split);
        c.Feed(stream.data() + split, stream.size() - split);
        EXPECT_EQ(c.frames, payloads) << "split at " << split;
        EXPECT_EQ(c.cutter.Pending(), 0u) << "split at " << split;
    }
}

TEST(FrameCutterTest, ByteByByteFeedsDeliverAFrameWhenItsLastByteArrives) {
    const Bytes frame = Frame({0xE9, 0x03, 'x', 'y'});
    Cut c;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        EXPECT_TRUE(c.frames.empty()) << "delivered early, before byte " << i;
        c.Feed(&frame[i], 1);
        // Pending counts the length bytes too: it goes from 1 to 5 for this six-byte frame and
        // falls to 0 with the last byte.
        EXPECT_EQ(c.cutter.Pending(), i + 1 == frame.size() ? 0u : i + 1);
    }
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0], (Bytes{0xE9, 0x03, 'x', 'y'}));
}

TEST(FrameCutterTest, TwoFramesInOneFeedAndTheDocumentedExample) {
    Cut c;
    c.Feed(Bytes{0x05, 0x00, 0xE9, 0x03, 0x41, 0x42, 0x43, 0x02, 0x00, 0x01, 0x00});
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[0], (Bytes{0xE9, 0x03, 0x41, 0x42, 0x43}));
    EXPECT_EQ(c.frames[1], (Bytes{0x01, 0x00}));
    EXPECT_EQ(c.cutter.Pending(), 0u) << "a feed that ends on a frame boundary leaves nothing behind";
}

TEST(FrameCutterTest, EmptyPayloadWaitsForOneMoreByte) {
    // The two zero bytes arrive together or one by one, so the rule is checked both for fresh
    // input and for bytes kept from an earlier feed.
    for (bool inTail : {false, true}) {
        Cut c;
        if (inTail) {
            c.Feed(Bytes{0x00});
            c.Feed(Bytes{0x00});
        } else {
            c.Feed(Bytes{0x00, 0x00});
        }
        EXPECT_TRUE(c.frames.empty()) << "00 00 alone is not cut";
        EXPECT_EQ(c.cutter.Pending(), 2u);
        // This byte does two jobs: it lets the empty frame be cut, and it is itself the low length
        // byte of the next frame, so it stays pending.
        c.Feed(Bytes{0x03});
        ASSERT_EQ(c.frames.size(), 1u);
        EXPECT_TRUE(c.frames[0].empty());
        EXPECT_EQ(c.cutter.Pending(), 1u) << "the byte behind it starts the next frame";
    }
    Cut c;
    // The data holds one frame with payload 01 00 and then an empty frame with nothing after it,
    // whose two length bytes remain.
    c.Feed(Bytes{0x02, 0x00, 0x01, 0x00, 0x00, 0x00});
    EXPECT_EQ(c.frames.size(), 1u) << "an empty frame at the end of the data stays pending";
    EXPECT_EQ(c.cutter.Pending(), 2u);
}

TEST(FrameCutterTest, LargestFrameReassembledFromReadSizedPieces) {
    Bytes payload(FrameCutter::MaxPayload);
    // Neighbouring bytes differ, so a byte lost or doubled where two pieces meet shifts the
    // pattern and fails the comparison.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    Bytes stream = Frame(payload);
    const Bytes next = Frame({0x01, 0x00});
    stream.insert(stream.end(), next.begin(), next.end());
    Cut c;
    for (std::size_t pos = 0; pos < stream.size(); pos += 8192)
        c.Feed(stream.data() + pos, std::min<std::size_t>(8192, stream.size() - pos));
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[0], payload);
    EXPECT_EQ(c.frames[1], (Bytes{0x01, 0x00}));
}

TEST(FrameCutterTest, ClearDropsAPartialFrame) {
    Cut c;
    c.Feed(Bytes{0x09, 0x00, 0x01});
    // Nine payload bytes were announced and one arrived. Without Clear the next four bytes would
    // be counted towards that frame and nothing would come out.
    c.cutter.Clear();
    c.Feed(Bytes{0x02, 0x00, 0xAA, 0xBB});
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0], (Bytes{0xAA, 0xBB}));
}

// The socket client's way: reads land in the accumulator (Space, Commit) and whole frames are
// taken as blocks. Whatever the read sizes and wherever the blocks are taken, the blocks put
// together are exactly the stream's frames, and a frame still incomplete is never handed over.
TEST(FrameCutterTest, ReadsInPlaceHandOverExactlyTheWholeFramesWhereverBlocksAreTaken) {
    std::vector<Bytes> payloads;
    // With its length bytes, 8190 makes a frame of exactly one 8192-byte read, and 8193 makes one
    // that needs more. 65535 is the most that two length bytes can announce, and 2 is the minimum
    // passed to Commit below.
    for (std::size_t size : {2u, 13u, 8190u, 8193u, 3u, 65535u, 2u, 20000u, 4u})
        payloads.push_back(Bytes(size, static_cast<std::uint8_t>(size * 3 + payloads.size())));
    Bytes stream;
    for (const auto& p : payloads) {
        const Bytes f = Frame(p);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    struct Case {
        std::size_t readSize;
        int readsPerTake;
    };
    // The stream has 101960 bytes, so even the largest read size needs two reads, the second
    // bringing 1960.
    for (const Case c : {Case{1, 5}, Case{7, 1}, Case{8192, 8}, Case{8192, 1}, Case{3000, 3}, Case{100000, 1}}) {
        FrameCutter cutter;
        Bytes taken;
        std::uint32_t frames = 0;
        auto take = [&] {
            FrameRun run = cutter.Take(4096);
            if (run.count == 0) {
                EXPECT_TRUE(run.bytes.empty());
            }
            taken.insert(taken.end(), run.bytes.begin(), run.bytes.end());
            frames += run.count;
            // Take hands over the whole frames found so far and resets both counts. An incomplete
            // frame stays behind and shows up in Pending alone.
            EXPECT_EQ(cutter.Frames(), 0u);
            EXPECT_EQ(cutter.CutBytes(), 0u);
        };
        int reads = 0;
        for (std::size_t pos = 0; pos < stream.size();) {
            const std::size_t n = std::min(c.readSize, stream.size() - pos);
            // The full read size is asked for each time, as a socket read would do, even when
            // fewer bytes remain. Commit is then told the number that really arrived.
            std::span<std::uint8_t> space = cutter.Space(c.readSize, 16);
            ASSERT_EQ(space.size(), c.readSize);
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(pos), n, space.begin());
            EXPECT_EQ(cutter.Commit(n, 2), FrameCutter::NoShortFrame);
            pos += n;
            // A byte is in one place at a time: in whole frames not yet taken, in the pending
            // tail, or in taken. A byte dropped or held twice while the buffer moves breaks the
            // sum.
            EXPECT_EQ(cutter.CutBytes() + cutter.Pending() + taken.size(), pos) << "every byte read is held once";
            if (++reads % c.readsPerTake == 0) take();
        }
        // Picks up the frames completed since the last regular take, for read counts that are no
        // multiple of readsPerTake.
        take();
        EXPECT_EQ(taken, stream) << "read size " << c.readSize << ", a block every " << c.readsPerTake << " reads";
        EXPECT_EQ(frames, payloads.size());
        EXPECT_EQ(cutter.Pending(), 0u);
    }
}

TEST(FrameCutterTest, APayloadShorterThanTheMinimumStopsCuttingBehindTheFramesBeforeIt) {
    const Bytes good = Frame({0xE9, 0x03, 'a'}), bad = Frame({0x01});
    Bytes data = good;
    data.insert(data.end(), good.begin(), good.end());
    data.insert(data.end(), bad.begin(), bad.end());
    data.insert(data.end(), good.begin(), good.end());
    FrameCutter cutter;
    std::span<std::uint8_t> space = cutter.Space(data.size(), 0);
    std::copy(data.begin(), data.end(), space.begin());
    // Commit reports the offending size, 1, where the earlier test got NoShortFrame. The two good
    // frames before it are still counted and can be taken.
    EXPECT_EQ(cutter.Commit(data.size(), 2), 1u) << "the short payload's size";
    EXPECT_EQ(cutter.Frames(), 2u);
    const FrameRun run = cutter.Take(0);
    EXPECT_EQ(Bytes(run.bytes.begin(), run.bytes.end()), Bytes(data.begin(), data.begin() + 2 * good.size()));
    // Cutting stops at the short frame, so its 3 bytes and the 5 of the good frame behind it both
    // stay pending.
    EXPECT_EQ(cutter.Pending(), bad.size() + good.size()) << "the short frame is not taken";
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

// A block handed back by a dispatched run is read into again, the pending tail moved to its
// front; one without the room is not used. The spares keep a bounded number and drop them all.
TEST(FrameCutterTest, ASpareBlockWithRoomBecomesTheNextAccumulator) {
    const Bytes one = Frame({0xE9, 0x03, 'a'});
    Bytes data = one;
    // The frame has five bytes, so the data ends with three bytes of a second one: its length and
    // the first payload byte.
    data.insert(data.end(), one.begin(), one.begin() + 3); // a frame and a part of the next
    for (const std::size_t spareRoom : {std::size_t(64), std::size_t(4)}) {
        SCOPED_TRACE(spareRoom);
        FrameCutter cutter;
        std::span<std::uint8_t> space = cutter.Space(data.size(), 0);
        std::copy(data.begin(), data.end(), space.begin());
        cutter.Commit(data.size());
        FrameBytes spare;
        spare.reserve(spareRoom);
        spare.push_back(0xAA); // what an earlier run left there is no frame
        // Noted before the move, which hands the vector's storage on without changing its address,
        // so the check below can tell whether that block is in use.
        const std::uint8_t* block = spare.data();
        const FrameRun run = cutter.Take(16, std::move(spare));
        EXPECT_EQ(Bytes(run.bytes.begin(), run.bytes.end()), one);
        const std::span<std::uint8_t> next = cutter.Space(2, 0);
        // The tail takes 3 bytes and Take was asked for room for 16 more. A spare with 64 bytes
        // holds these 19, so reading goes on at its fourth byte, while one with 4 does not.
        EXPECT_EQ(next.data() == block + 3, spareRoom >= 3 + 16) << "read behind the moved tail, in the spare";
        next[0] = one[3];
        next[1] = one[4];
        cutter.Commit(2);
        // The two bytes just added complete the frame only if the three before them were moved
        // unchanged and the stale AA was not counted.
        EXPECT_EQ(cutter.Frames(), 1u) << "the tail came along whole";
    }

    SpareFrameBlocks spares;
    // Gives five blocks more than are kept. They have eight elements because an empty block is how
    // Take says that none is left, which is also what ends the loop below.
    for (std::size_t i = 0; i < SpareFrameBlocks::Kept + 5; ++i) spares.Give(FrameBytes(8));
    std::size_t kept = 0;
    while (!spares.Take().empty()) ++kept;
    EXPECT_EQ(kept, SpareFrameBlocks::Kept);
    spares.Give(FrameBytes(8));
    spares.Drop();
    EXPECT_TRUE(spares.Take().empty());
}

} // namespace
} // namespace velmor
