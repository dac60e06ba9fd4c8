// Hostile web servers: redirect loops, responses that decode to far more than they weigh.
// Every transfer ends with an error instead of running forever or filling memory.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <string>

#include "platform/io/FileDownload.h"
#include "platform/io/WebRequestDriver.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/WebPump.h"

namespace velmor::test {
namespace {

using namespace platform;

std::string Gzip(const std::string& data) {
    z_stream z{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own wrapper, matching the `Content-Encoding: gzip` the test server sends.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound, the buffer holds the whole result, so a single deflate call with
    // Z_FINISH is enough and no output loop is needed.
    std::string out(deflateBound(&z, uLong(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Polls until the request is done, for at most `seconds` of wall time.
bool Finish(WebRequestDriver& driver, const WebRequestPtr& r, double seconds) {
    // A false result means time ran out; a request that failed still counts as done, so callers
    // check its error separately.
    return PumpUntil(driver, [&] { return r->IsDone(); }, seconds);
}

TEST(HttpFaults, ARedirectLoopFailsTheRequest) {
    HttpTestServer server;
    server.Raw().Get("/loop", [&](const httplib::Request& req, httplib::Response& res) {
        server.Count(req.path);
        res.set_redirect("/loop");
    });
    server.Start();
    WebRequestDriver driver;
    for (bool post : {false, true}) {
        SCOPED_TRACE(post ? "post" : "get");
        auto r = post ? driver.Post(server.BaseUrl() + "/loop", Bytes{1}) : driver.Get(server.BaseUrl() + "/loop");
        ASSERT_TRUE(Finish(driver, r, 10)) << "a redirect loop never ends";
        EXPECT_NE(r->Error(), "");
    }
    // Both requests share one counter. Each may make a first request plus kMaxRedirects followed
    // ones, hence twice (kMaxRedirects + 1), with 2 to spare.
    EXPECT_LE(server.Requests("/loop"), 2 * (kMaxRedirects + 1) + 2);
}

TEST(HttpFaults, AFileDownloadStopsFollowingALoop) {
    HttpTestServer server;
    server.Raw().Get("/loop", [&](const httplib::Request& req, httplib::Response& res) {
        server.Count(req.path);
        res.set_redirect("/loop");
    });
    server.Start();
    TempDir dir;
    // The placeholder tells two failures apart: it stays if the callback never ran, while an empty
    // string would mean the download reported success.
    std::string error = "(not finished)";
    {
        FileDownload download;
        download.OnCompleted([&](const std::string& e) { error = e; });
        download.Start(server.BaseUrl() + "/loop", dir.Str() + "/file.bin");
        // Blocks until the download ends, so `error` is read only after the callback has had its
        // chance to set it.
        download.Wait();
    }
    EXPECT_NE(error, "");
    EXPECT_NE(error, "(not finished)");
    EXPECT_LE(server.Requests("/loop"), kMaxRedirects + 2);
}

TEST(HttpFaults, AResponseThatDecodesPastTheLimitIsRefused) {
    const std::string packed = Gzip(std::string(8 << 20, '\0'));
    // The packed body must stay far below the 1 MiB limit set later, so only the 8 MiB of decoded
    // data can trip it, not the bytes sent.
    ASSERT_LT(packed.size(), 64u << 10);
    HttpTestServer server;
    server.Raw().Get("/bomb", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(packed, "application/octet-stream");
    });
    server.Serve("/small", std::string(1000, 'x'));
    server.Start();

    WebRequestDriver driver;
    driver.SetMaxBodyBytes(1 << 20);
    auto bomb = driver.Get(server.BaseUrl() + "/bomb");
    // Both requests are started before either is awaited, so the refusal of one must leave the
    // other on the same driver unharmed.
    auto small = driver.Get(server.BaseUrl() + "/small");
    ASSERT_TRUE(Finish(driver, bomb, 10));
    ASSERT_TRUE(Finish(driver, small, 10));
    EXPECT_NE(bomb->Error().find("Response larger than 1048576 bytes"), std::string::npos) << bomb->Error();
    // A refused response exposes no partial body, not even the part decoded before the limit was
    // reached.
    EXPECT_TRUE(bomb->Data().empty());
    EXPECT_EQ(small->Error(), "");
    EXPECT_EQ(small->Data().size(), 1000u);
}

TEST(HttpFaults, TheResponseLimitComesFromTheInstallation) {
    InstallSettings settings;
    EXPECT_EQ(MaxResponseBytes(settings), kDefaultMaxResponseBytes);
    // Unusable settings fall back to the default instead of being clamped or partly parsed: "12kb"
    // does not become 12, and the last value is too large for 64 bits.
    for (const char* bad : {"", "-5", "12kb", "0", "99999999999999999999999"}) {
        settings.Set("MaxResponseBytes", bad);
        EXPECT_EQ(MaxResponseBytes(settings), kDefaultMaxResponseBytes) << bad;
    }
    settings.Set("MaxResponseBytes", "4096");
    EXPECT_EQ(MaxResponseBytes(settings), 4096u);
}

} // namespace
} // namespace velmor::test
