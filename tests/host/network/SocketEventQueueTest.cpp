// The locked queue between the I/O thread and the main thread: order, runs of messages, events
// added during a drain, a dispatch that throws, and the byte bound.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "host/network/SocketEventQueue.h"

namespace velmor {
namespace {

// A run of messages with the given ids, each body one byte (the id's low byte).
std::shared_ptr<MessageRun> Frames(std::initializer_list<std::uint16_t> ids) {
    auto run = std::make_shared<MessageRun>();
    for (std::uint16_t id : ids) {
        // The length field counts the id and the body, 2 + 1 = 3, low byte first. With the two
        // length bytes a message is 5 bytes of the run, which is the unit behind the byte counts
        // below. Id 1001 (0x03E9) becomes 3, 0, 0xE9, 0x03, 0xE9.
        const std::uint8_t frame[] = {3, 0, std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id)};
        run->bytes.insert(run->bytes.end(), std::begin(frame), std::end(frame));
        ++run->count;
    }
    return run;
}

std::vector<int> DrainCodes(SocketEventQueue& q) {
    std::vector<int> codes;
    q.Drain([&](SocketEvent& e) { codes.push_back(e.code); });
    return codes;
}

TEST(SocketEventQueueTest, DrainsInQueueOrderIncludingBatches) {
    SocketEventQueue q;
    q.Add(101, std::make_shared<ByteBuffer>());
    EXPECT_TRUE(q.AddRun(Frames({1001, 1002})));
    q.Add(103, nullptr);
    // Size counts messages rather than Add calls: the run contributes two, so 1 + 2 + 1 = 4.
    EXPECT_EQ(q.Size(), 4u);
    std::vector<int> codes;
    q.Drain([&](SocketEvent& e) {
        codes.push_back(e.code);
        if (e.code == 1001 || e.code == 1002) {
            ASSERT_TRUE(e.data && e.data->IsReadMode());
            EXPECT_EQ(e.data->Remaining(), 1u) << "a message's buffer is positioned behind its id";
            EXPECT_EQ(e.data->ReadByte(), e.code & 0xFF);
        }
    });
    EXPECT_EQ(codes, (std::vector<int>{101, 1001, 1002, 103}));
    EXPECT_TRUE(q.Empty());
    EXPECT_TRUE(DrainCodes(q).empty()) << "an empty queue dispatches nothing";
}

TEST(SocketEventQueueTest, EventAddedDuringTheDrainWaitsForTheNextDrain) {
    SocketEventQueue q;
    q.Add(1, nullptr);
    q.Add(2, nullptr);
    std::vector<int> codes;
    q.Drain([&](SocketEvent& e) {
        codes.push_back(e.code);
        // The callback re-enters the queue on the draining thread, so Drain must not hold a
        // non-recursive lock while it dispatches.
        if (e.code == 1) q.Add(7, nullptr);
    });
    EXPECT_EQ(codes, (std::vector<int>{1, 2})) << "a drain ends at what was queued when it began";
    EXPECT_EQ(DrainCodes(q), (std::vector<int>{7}));
}

TEST(SocketEventQueueTest, AThrowInsideARunLeavesTheRestOfTheRunQueued) {
    SocketEventQueue q;
    q.AddRun(Frames({10, 11, 12}));
    q.Add(13, nullptr);
    EXPECT_THROW(q.Drain([&](SocketEvent& e) {
        if (e.code == 11) throw std::runtime_error("script error");
    }),
                 std::runtime_error);
    // The run resumes behind the message that threw: 10 and 11 are spent, 12 still comes out ahead
    // of the separately queued 13.
    EXPECT_EQ(DrainCodes(q), (std::vector<int>{12, 13}));
    EXPECT_EQ(q.Bytes(), 0u) << "every byte is released once dispatched";
}

TEST(SocketEventQueueTest, APastTheBoundRunStopsTheProducerUntilDispatchBringsItBelow) {
    SocketEventQueue q;
    q.SetByteBound(12); // a run of two messages is 10 bytes
    int resumed = 0;
    q.SetResume([&] { ++resumed; });
    EXPECT_TRUE(q.AddRun(Frames({1, 2})));
    // A false return is a request to stop, not a refusal: the run is queued all the same, and its
    // messages 3 and 4 are dispatched below.
    EXPECT_FALSE(q.AddRun(Frames({3, 4}))) << "20 bytes held: past the bound";
    EXPECT_EQ(q.Bytes(), 20u);
    EXPECT_EQ(resumed, 0);
    std::vector<int> codes;
    std::vector<std::size_t> held;
    std::vector<int> resumedBefore;
    q.Drain([&](SocketEvent& e) {
        codes.push_back(e.code);
        // Sampled inside the callback, so a message's own run still counts while it is being
        // dispatched. The first run's 10 bytes go between the second and the third call.
        held.push_back(q.Bytes());
        resumedBefore.push_back(resumed);
    });
    EXPECT_EQ(held, (std::vector<std::size_t>{20, 20, 10, 10}))
        << "a run's bytes count until its last message is dispatched";
    EXPECT_EQ(resumedBefore, (std::vector<int>{0, 0, 0, 0})) << "10 bytes held is above half the bound";
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 4}));
    // Half of 12 is 6. Releasing the first run leaves 10, still above it; releasing the second
    // leaves 0, so the single wake-up follows the last callback.
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(q.Bytes(), 0u);
    EXPECT_EQ(q.PeakBytes(), 20u);
    EXPECT_TRUE(q.AddRun(Frames({5})));
    DrainCodes(q);
    EXPECT_EQ(resumed, 1) << "resume only wakes a producer that was stopped";
}

TEST(SocketEventQueueTest, AThrowingDispatchConsumesItsEventAndLeavesTheRestQueued) {
    SocketEventQueue q;
    for (int code : {1, 2, 3, 4}) q.Add(code, nullptr);
    std::vector<int> codes;
    EXPECT_THROW(q.Drain([&](SocketEvent& e) {
        codes.push_back(e.code);
        if (e.code == 2) {
            q.Add(5, nullptr);
            throw std::runtime_error("script error");
        }
    }),
                 std::runtime_error);
    EXPECT_EQ(codes, (std::vector<int>{1, 2}));
    // What the aborted drain had not reached goes ahead of what was added while it ran: 3 and 4
    // before 5.
    EXPECT_EQ(DrainCodes(q), (std::vector<int>{3, 4, 5}));
}

TEST(SocketEventQueueTest, ConcurrentProducersKeepTheirOwnOrder) {
    SocketEventQueue q;
    constexpr int kPerThread = 20000;
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t)
        producers.emplace_back([&q, t] {
            for (int i = 0; i < kPerThread; ++i) q.Add(t * kPerThread + i, nullptr);
        });
    // Each producer owns a block of 20,000 codes, so a code names its producer by division: 45000
    // / 20000 = 2. Order is checked per producer; how the three interleave is left open.
    std::vector<int> next{0, kPerThread, 2 * kPerThread};
    int seen = 0;
    // Draining runs alongside the producers and may find the queue empty, so the loop counts
    // events instead of drains and ends at 60,000.
    while (seen < 3 * kPerThread) {
        q.Drain([&](SocketEvent& e) {
            const int producer = e.code / kPerThread;
            EXPECT_EQ(e.code, next[producer]);
            next[producer] = e.code + 1;
            ++seen;
        });
    }
    for (auto& p : producers) p.join();
}

} // namespace
} // namespace velmor
