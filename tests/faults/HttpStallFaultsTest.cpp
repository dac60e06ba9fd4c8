// A download whose server sends no Content-Length keeps its progress at the same fraction
// while the body flows: the stall timer must follow the bytes, not the fraction.
#include <gtest/gtest.h>

#include "host/network/HttpDownloader.h"
#include "host/network/HttpTestSupport.h"

namespace velmor {
namespace {

class HttpStallFaults : public test::HttpTest {};

TEST_F(HttpStallFaults, ABodyStillFlowingWithoutALengthIsNoStall) {
    // 12 pieces 100 ms apart: 1.2 s of flow, four times the stall limit.
    server.Drip("/flowing", std::string(1200, 'z'), 100, 100, /*announceLength=*/false);
    server.Start();
    HttpDownloader dl;
    dl.SetStallLimit(0.3);
    int calls = 0;
    dl.Download(server.Url("/flowing"), host, [&](std::shared_ptr<HttpDownloader>) { ++calls; });
    ASSERT_TRUE(StepWithIo([&] { return calls > 0; }, 10));
    EXPECT_EQ(dl.error(), std::nullopt);
    EXPECT_EQ(dl.text(), std::string(1200, 'z'));
    EXPECT_EQ(server.Requests("/flowing"), 1);
}

} // namespace
} // namespace velmor
