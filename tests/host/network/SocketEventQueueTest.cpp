// The locked queue between the I/O thread and the main thread: order, events added during a
// drain, and a dispatch that throws.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "host/network/SocketEventQueue.h"

namespace velmor {
namespace {

std::vector<int> DrainCodes(SocketEventQueue& q) {
    std::vector<int> codes;
    q.Drain([&](SocketEvent& e) { codes.push_back(e.code); });
    return codes;
}

TEST(SocketEventQueueTest, DrainsInQueueOrderIncludingBatches) {
    SocketEventQueue q;
    q.Add(101, std::make_shared<ByteBuffer>());
    std::vector<SocketEvent> batch{{1001, nullptr}, {1002, nullptr}};
    q.AddAll(batch);
    EXPECT_TRUE(batch.empty());
    q.Add(103, nullptr);
    EXPECT_EQ(DrainCodes(q), (std::vector<int>{101, 1001, 1002, 103}));
    EXPECT_TRUE(q.Empty());
    EXPECT_TRUE(DrainCodes(q).empty()) << "an empty queue dispatches nothing";
}

TEST(SocketEventQueueTest, EventAddedDuringTheDrainIsDispatchedInTheSameDrainAfterTheCurrentOne) {
    SocketEventQueue q;
    q.Add(1, nullptr);
    q.Add(2, nullptr);
    std::vector<int> codes;
    q.Drain([&](SocketEvent& e) {
        codes.push_back(e.code);
        if (e.code == 1) q.Add(7, nullptr);
    });
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 7}));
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
    std::vector<int> next{0, kPerThread, 2 * kPerThread};
    int seen = 0;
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
