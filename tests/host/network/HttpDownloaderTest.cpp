// HttpDownloader against a real HTTP server on 127.0.0.1: downloads with retry and the stall
// time-out on the fixed clock, signed uploads checked byte for byte, and the result properties.
#include <gtest/gtest.h>

#include "host/core/AppConst.h"
#include "host/network/HttpDownloader.h"
#include "host/network/HttpTestSupport.h"
#include "platform/assets/BundleWriter.h"
#include "platform/io/ImageCodec.h"

using namespace velmor;
using velmor::test::HttpTest;

namespace {

// Drives a downloader against a local server, one engine frame at a time. The transfer tests set
// up their server paths, start the server, begin a transfer on the component `host`, then step
// frames until the callback has run or the progress has moved, and read the result properties
// last. The fixture's `dl` can serve several transfers in a row, so `calls` adds up within a test
// and later waits look for the next count. The upload tests add a passphrase and compare the
// posted bodies with a digest computed apart from the downloader.
class HttpDownloaderTest : public HttpTest {
protected:
    HttpDownloader dl;
    int calls = 0;
    double calledAt = -1;
    // The callback insists on getting `dl` itself, so it fits only transfers started on `dl`;
    // tests with a local downloader pass a lambda of their own. It holds `this`, so it must not
    // outlive the fixture.
    HttpDownloader::Callback Counting() {
        return [this](std::shared_ptr<HttpDownloader> d) {
            EXPECT_EQ(d.get(), &dl);
            EXPECT_FALSE(d->IsDownloading()) << "the transfer is idle when its callback runs";
            ++calls;
            calledAt = Now();
        };
    }
    std::string Text(const std::optional<platform::Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<none>"; }
    // One frame of the fixed clock, in seconds.
    double Frame() { return engine().Time().FrameDuration(); }
    // The stall tests measure with this clock and not with Now(), because the stall limit counts
    // wall time.
    double Wall() { return engine().Time().IoTime(); }
};

TEST_F(HttpDownloaderTest, AFreshObjectReportsUnknownAndHasNoResult) {
    // "unknown" stands for having no request at all. A running transfer and a successful one both
    // report nullopt, so a missing error alone does not prove success; IsDone() has to be checked
    // too.
    EXPECT_EQ(dl.error(), "unknown");
    EXPECT_EQ(dl.text(), "");
    EXPECT_FALSE(dl.bytes().has_value());
    EXPECT_FALSE(dl.IsDone());
    EXPECT_FALSE(dl.IsDownloading());
    EXPECT_EQ(dl.Progress(), 0.0f);
    EXPECT_EQ(dl.texture(), nullptr);
    EXPECT_EQ(dl.assetBundle(), nullptr);
}

TEST_F(HttpDownloaderTest, DownloadKeepsTheResultReadableAfterTheCallback) {
    server.Serve("/file", "hello bytes");
    server.Start();
    dl.Download(server.Url("/file"), host, Counting());
    // The flag is set by Download itself, before a single frame has been stepped.
    EXPECT_TRUE(dl.IsDownloading());
    ASSERT_TRUE(StepWithIo([&] { return calls > 0; }));
    // The extra frames would reveal a second callback, or a result that is dropped once the
    // transfer's routine has ended.
    engine().StepFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dl.IsDone());
    EXPECT_EQ(dl.error(), std::nullopt);
    EXPECT_EQ(dl.text(), "hello bytes");
    EXPECT_EQ(Text(dl.bytes()), "hello bytes");
    EXPECT_EQ(dl.Progress(), 1.0f);
    EXPECT_EQ(server.Requests("/file"), 1);
}

TEST_F(HttpDownloaderTest, ARequestErrorIsRetriedOnceAndTheCallbackRunsOnce) {
    struct Case {
        int failures;
        bool done;
    };
    // With 1 failure the second request gets "finally". With 2 both attempts are used up, and with
    // 5 the server would go on failing, yet it must still count only two requests.
    const std::vector<Case> cases{{1, true}, {2, false}, {5, false}};
    // Each case has its own path (/flaky1, /flaky2, /flaky5), so the server's failure and request
    // counts do not mix.
    for (const Case& c : cases) server.FailFirst("/flaky" + std::to_string(c.failures), c.failures, "finally");
    server.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        std::string path = "/flaky" + std::to_string(c.failures);
        HttpDownloader d;
        int n = 0;
        d.Download(server.Url(path), host, [&](std::shared_ptr<HttpDownloader>) { ++n; });
        ASSERT_TRUE(StepWithIo([&] { return n > 0; }));
        // A third attempt or a repeated callback would show up within these frames.
        engine().StepFrames(5);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(d.IsDone(), c.done);
        EXPECT_EQ(server.Requests(path), 2) << "two attempts at most";
        if (c.done) {
            EXPECT_EQ(d.text(), "finally");
            EXPECT_EQ(d.error(), std::nullopt);
        } else {
            // A failed status is reported as the whole status line, and no part of the response is
            // offered as a result: the text is empty and the bytes are absent.
            EXPECT_EQ(d.error(), "HTTP/1.1 500 Internal Server Error");
            EXPECT_EQ(d.text(), "");
            EXPECT_FALSE(d.bytes().has_value());
        }
    }
}

// The stall limit counts wall time; these tests use a short one (the 20 s default is checked
// below) and step frames with the clock held to real time while the transfer is pending.
constexpr double kStall = 0.4;

TEST_F(HttpDownloaderTest, TheStallLimitIsTwentySecondsOfWallTime) { EXPECT_EQ(HttpDownloader::StallSeconds, 20.0); }

TEST_F(HttpDownloaderTest, AStallLongerThanTheLimitTimesOutEachAttempt) {
    // The body is ten pieces of 100 bytes with one let through, so progress rises above 0 and then
    // stands still until the other nine are released at the end.
    server.Gated("/stall", std::string(1000, 'x'), 100, /*released=*/1);
    server.Start();
    dl.SetStallLimit(kStall);
    dl.Download(server.Url("/stall"), host, Counting());

    // Attempt 1: the first tenth arrives, then nothing. The stall counts from the byte's
    // arrival, which the test sees a frame later at most (the frame held to the wall clock).
    const double late = 2 * Frame();
    ASSERT_TRUE(StepWithIo([&] { return dl.Progress() > 0; }));
    double moved = Wall();
    ASSERT_TRUE(StepWithIo([&] { return dl.Progress() == 0; })) << "a new attempt starts with a new request";
    double stalled = Wall() - moved;
    // The first byte may be noticed late, which makes the measured stall look shorter than it was,
    // so the lower bound gives up two frames. The upper bound leaves a second for a slow machine.
    EXPECT_GT(stalled, kStall - late);
    EXPECT_LT(stalled, kStall + 1.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dl.error(), std::nullopt) << "the retry starts with the error cleared";

    // Attempt 2, with a fresh timer: the same stall ends the transfer.
    ASSERT_TRUE(StepWithIo([&] { return dl.Progress() > 0 || calls > 0; }));
    // The wait above also stops on a callback, so this makes sure it was progress of the second
    // attempt that ended it.
    ASSERT_EQ(calls, 0);
    moved = Wall();
    ASSERT_TRUE(StepWithIo([&] { return calls > 0; }));
    EXPECT_GT(Wall() - moved, kStall - late);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dl.error(), "Timeout");
    EXPECT_FALSE(dl.IsDone());
    EXPECT_EQ(dl.text(), "");
    EXPECT_EQ(server.Requests("/stall"), 2);

    // The stalled request was given up: a late answer does not turn the transfer into a success.
    server.Release("/stall", 9);
    // All ten pieces are now free to arrive; a request that was still attached would complete
    // within these frames and overwrite the time-out.
    engine().StepFrames(30);
    EXPECT_FALSE(dl.IsDone());
    EXPECT_EQ(dl.error(), "Timeout");
}

TEST_F(HttpDownloaderTest, ProgressWithinTheLimitNeverTimesOut) {
    server.Gated("/slow", std::string(500, 'y'), 100, /*released=*/1);
    server.Start();
    dl.SetStallLimit(kStall);
    dl.Download(server.Url("/slow"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return dl.Progress() > 0; }));
    const double began = Wall();
    // Each of the four held pieces comes after 0.6 * 0.4 = 0.24 s, inside the 0.4 s limit, but
    // together the waits take 0.96 s, more than twice the limit. The download survives only if
    // every advance restarts the stall timer.
    for (int piece = 2; piece <= 5; ++piece) {
        double moved = Wall();
        float before = dl.Progress();
        ASSERT_TRUE(StepWithIo([&] { return Wall() - moved >= 0.6 * kStall; }));
        server.Release("/slow");
        // Checking `calls` as well ends the wait when the last piece completes the transfer or
        // when it fails early.
        ASSERT_TRUE(StepWithIo([&] { return dl.Progress() != before || calls > 0; })) << piece;
        // A hidden time-out would start a second attempt and raise this count to 2.
        EXPECT_EQ(server.Requests("/slow"), 1) << piece;
    }
    ASSERT_TRUE(StepWithIo([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dl.IsDone());
    EXPECT_EQ(dl.error(), std::nullopt);
    EXPECT_EQ(dl.text(), std::string(500, 'y'));
    EXPECT_GT(Wall() - began, 4 * 0.6 * kStall) << "a download that keeps moving runs as long as it needs";
}

TEST_F(HttpDownloaderTest, OnTheFixedClockVirtualTimeWaitsForAPendingTransfer) {
    // Without the hold, 20 s of a stall would pass in a few milliseconds of frames; with it a
    // server that answers in 300 ms of real time is always in time.
    server.Delayed("/late", "late but fine", 300);
    server.Start();
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        HttpDownloader d;
        int n = 0;
        // Both clocks are read before the transfer starts, so the two spans compared below have
        // the same beginning.
        const double virtualStart = Now(), wallStart = Wall();
        d.Download(server.Url("/late"), host, [&](std::shared_ptr<HttpDownloader>) { ++n; });
        // StepUntil does not wait for network activity between frames as StepWithIo does, so only
        // the engine's own hold can keep virtual time back here.
        ASSERT_TRUE(engine().StepUntil([&] { return n > 0; }, 100000));
        EXPECT_TRUE(d.IsDone()) << d.error().value_or("");
        // Once the transfer is done the clock runs free again: the frames up to the callback
        // (and one more on a loaded machine) may pass ahead of the wall clock.
        EXPECT_LE(Now() - virtualStart, Wall() - wallStart + 3 * Frame()) << "virtual time stayed behind the wall clock";
        if (run == 0) {
            // If the clock were still held, these frames would cost 600 frame durations of real
            // time.
            engine().StepFrames(600);
            EXPECT_LT(Wall() - wallStart, 5.0) << "with nothing pending the fixed clock runs free again";
        }
    }
}

TEST_F(HttpDownloaderTest, ANewTransferClearsAnEarlierTimeout) {
    server.Gated("/stall", std::string(100, 'x'), 10, 1);
    server.Serve("/good", "fine");
    server.Start();
    dl.SetStallLimit(kStall);
    dl.Download(server.Url("/stall"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return dl.Progress() > 0; }));
    // The callback comes only after both attempts have stalled, so this takes about twice the
    // limit, 0.8 s.
    ASSERT_TRUE(StepWithIo([&] { return calls > 0; }));
    ASSERT_EQ(dl.error(), "Timeout");

    // The same object starts again without Dispose, and `calls` is already 1, hence the wait for
    // more than 1 below.
    dl.Download(server.Url("/good"), host, Counting());
    EXPECT_EQ(dl.error(), std::nullopt) << "cleared as the new transfer starts";
    ASSERT_TRUE(StepWithIo([&] { return calls > 1; }));
    EXPECT_TRUE(dl.IsDone());
    EXPECT_EQ(dl.text(), "fine");
}

class HttpUploadTest : public HttpDownloaderTest {
protected:
    const std::string key = "0123456789abcdefTAIL"; // only the first 16 bytes are used
    void SetUp() override {
        // The base set-up builds the application first. The key is set again for every test, so a
        // test that replaces it does not affect the next one.
        HttpDownloaderTest::SetUp();
        AppConst::SetEncryptKey(key);
    }
    // The digest is appended as 16 raw bytes, not as hex, and covers the text followed by
    // "0123456789abcdef"; "TAIL" is left out. For "data" the body is 4 + 16 = 20 bytes.
    std::string Expected(const std::string& text) { return text + Md5Raw(text + key.substr(0, 16)); }
};

TEST_F(HttpUploadTest, TheBodyIsTheTextAndItsKeyedDigestByteForByte) {
    server.AcceptPosts("/up", "stored");
    server.Start();
    // Besides plain text these cover an empty body, multi-byte UTF-8, where bytes and characters
    // differ in number, and a body of 70000 bytes.
    const std::vector<std::string> texts{"", "hello", "{\"score\":12,\"name\":\"J\xC3\xA9r\xC3\xB4me\"}", std::string(70000, 'z')};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        // `calls` is not reset between texts, so each round waits for one more than the count it
        // began with.
        int n = calls;
        dl.Upload(server.Url("/up"), host, text, Counting());
        ASSERT_TRUE(StepWithIo([&] { return calls > n; }));
        EXPECT_TRUE(dl.IsDone());
        EXPECT_EQ(dl.text(), "stored");
    }
    auto bodies = server.PostBodies("/up");
    ASSERT_EQ(bodies.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(bodies[i], Expected(texts[i])) << i;
    EXPECT_EQ(bodies[0].size(), 16u) << "the empty text sends the digest of the passphrase bytes alone";
    EXPECT_EQ(bodies[0], Md5Raw("0123456789abcdef"));
}

TEST_F(HttpUploadTest, UploadTriesTwiceAndReportsTheLastError) {
    server.AcceptPosts("/once", "ok", /*failures=*/1);
    // Nine failures are more than the two attempts can use up, so the upload cannot succeed.
    server.AcceptPosts("/never", "ok", /*failures=*/9, 503);
    server.Start();
    dl.Upload(server.Url("/once"), host, "data", Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 1; }));
    EXPECT_TRUE(dl.IsDone());
    // The server keeps the body of the failed post too, which shows that the retry sends the
    // complete signed body again.
    EXPECT_EQ(server.PostBodies("/once"), (std::vector<std::string>{Expected("data"), Expected("data")}));

    dl.Upload(server.Url("/never"), host, "data", Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 2; }));
    engine().StepFrames(5);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(dl.IsDone());
    EXPECT_EQ(dl.error(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(server.PostBodies("/never").size(), 2u);
}

TEST_F(HttpUploadTest, AShortPassphraseIsRefusedAndNothingIsSent) {
    server.AcceptPosts("/up");
    server.Start();
    AppConst::SetEncryptKey("fifteen-bytes!!"); // 15 bytes
    try {
        // The refusal is thrown by Upload itself, before any frame runs, and leaves the object
        // idle and ready for another transfer.
        dl.Upload(server.Url("/up"), host, "data", Counting());
        FAIL() << "a short passphrase must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("at least 16"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("fifteen"), std::string::npos) << "the passphrase is never shown";
    }
    EXPECT_FALSE(dl.IsDownloading());
    // Sixteen bytes in UTF-8 are enough even when they are fewer characters.
    AppConst::SetEncryptKey("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "12345678");
    // Four two-byte characters and eight ASCII ones make 16 bytes but only 12 characters.
    dl.Upload(server.Url("/up"), host, "data", Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 1; }));
    // The list holds exactly one body, so this also proves that the refused upload never reached
    // the server.
    EXPECT_EQ(server.PostBodies("/up"), (std::vector<std::string>{"data" + Md5Raw("data\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "12345678")}));
}

TEST_F(HttpDownloaderTest, ATransferStopsSilentlyWithItsComponent) {
    server.Gated("/held", std::string(10, 'h'), 5, 1);
    server.Start();
    dl.Download(server.Url("/held"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return dl.Progress() > 0; }));
    // Taken while the component still exists: `host` is a raw pointer and must not be used after
    // the destruction below.
    platform::Ref<platform::Component> gone(host);
    scene().DestroyImmediate(host);
    server.Release("/held");
    engine().StepFrames(2000);
    EXPECT_EQ(calls, 0) << "the callback never runs once the component is gone";
    // The transfer stops with the component and is not finished, so the flag stays set although
    // nothing more will happen.
    EXPECT_TRUE(dl.IsDownloading());
    EXPECT_THROW(dl.Download(server.Url("/held"), gone.Get(), Counting()), platform::NullObjectError);
}

TEST_F(HttpDownloaderTest, DroppingTheObjectMidTransferEndsItWithoutTheCallback) {
    server.Gated("/held", std::string(10, 'h'), 5, 1);
    server.Start();
    bool called = false;
    {
        HttpDownloader shortLived;
        // `called` lives outside the inner block, so a callback that ran after the downloader's
        // end would still write to a valid variable and be noticed.
        shortLived.Download(server.Url("/held"), host, [&](std::shared_ptr<HttpDownloader>) { called = true; });
        ASSERT_TRUE(StepWithIo([&] { return shortLived.Progress() > 0; }));
    }
    server.Release("/held");
    engine().StepFrames(2000);
    EXPECT_FALSE(called);
    // The component outlives the downloader here, so the transfer's routine must have been removed
    // from it.
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
}

TEST_F(HttpDownloaderTest, DisposeDropsTheRequestAndTheObjectCanStartAgain) {
    server.Serve("/a", "first");
    server.Serve("/b", "second");
    server.Start();
    dl.Download(server.Url("/a"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 1; }));
    dl.Dispose();
    // After Dispose the object reports the same values as a fresh one, including the "unknown"
    // error.
    EXPECT_FALSE(dl.IsDone());
    EXPECT_EQ(dl.text(), "");
    EXPECT_EQ(dl.error(), "unknown");
    dl.Download(server.Url("/b"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 2; }));
    EXPECT_EQ(dl.text(), "second");
}

TEST_F(HttpDownloaderTest, ResponsesDecodeAsImagesAndBundles) {
    // Two by three pixels with four bytes each give 24 bytes; the unequal sides would expose
    // swapped dimensions.
    platform::Image image{2, 3, std::vector<uint8_t>(2 * 3 * 4, 200)};
    auto png = platform::EncodePng(image);
    platform::BundleWriter writer("remote/extra.bndl");
    writer.Add("greeting", platform::AssetKind::Text, "hi");
    auto bundle = writer.ToBytes();
    server.Serve("/img.png", std::string(png.begin(), png.end()));
    server.Serve("/extra.bndl", std::string(bundle.begin(), bundle.end()));
    server.Serve("/plain", "not an image");
    server.Start();

    dl.Download(server.Url("/img.png"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 1; }));
    auto texture = dl.texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 2);
    EXPECT_EQ(texture->Height(), 3);
    // The second read returns the same pointer, so callers may read the property repeatedly
    // without creating new textures.
    EXPECT_EQ(dl.texture(), texture) << "decoded once per request";

    dl.Download(server.Url("/extra.bndl"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 2; }));
    auto b = dl.assetBundle();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Contains("greeting", platform::AssetKind::Text));

    dl.Download(server.Url("/plain"), host, Counting());
    ASSERT_TRUE(StepWithIo([&] { return calls == 3; }));
    EXPECT_EQ(dl.texture(), nullptr);
    EXPECT_EQ(dl.assetBundle(), nullptr);
    // The plain text fails once as an image and once as a bundle, one warning each; the two
    // successful decodes before it must have logged none.
    EXPECT_EQ(Logged(platform::LogType::Warning).size(), 2u);
}

} // namespace
