/*
 * Checks web requests from start to finish, against files and ZIP entries on disk and against an
 * HTTP server run by the test. Get and Post hand back an unfinished request, and polling the
 * driver moves it on. Local requests finish in the next Poll, so those tests poll by hand, while
 * the HTTP tests mostly go through the fixture's Run, which polls until the request is done. The
 * last tests cover requests cut short by Abort or by the driver's destruction, and decoding a
 * response as an image.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include "platform/io/Files.h"
#include "platform/io/WebRequestDriver.h"
#include "support/WebPump.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

using namespace velmor::platform;
using velmor::test::PumpUntil;
using velmor::test::TempDir;

namespace {

// Writes a ZIP package with the given entries.
void WritePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    // ZIP_TRUNCATE drops what an existing archive held, so writing the same path twice replaces
    // the package instead of adding to it.
    zip* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (auto& [name, body] : entries) {
        // The final 1 passed to zip_source_buffer hands this block to libzip, which releases it
        // with free, so it must come from malloc. The extra byte keeps the requested size above
        // zero for an empty body.
        char* copy = static_cast<char*>(malloc(body.size() + 1));
        memcpy(copy, body.data(), body.size());
        zip_source_t* src = zip_source_buffer(z, copy, body.size(), 1);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is written to disk here; before this call the entries are only queued.
    ASSERT_EQ(zip_close(z), 0);
}

struct LocalCase {
    const char* label;
    std::string url;         // relative to the scratch folder, "$" stands for it
    std::string body;        // expected body on success
    std::string errorPart;   // expected part of the error text, empty on success
    bool post = false;
};

std::string Expand(std::string s, const std::string& root) {
    for (size_t at; (at = s.find('$')) != std::string::npos;) s.replace(at, 1, root);
    return s;
}

} // namespace

TEST(LocalWebRequest, ServesFilesAndPackageEntriesAndNamesWhatFailed) {
    TempDir dir;
    files::WriteText(dir.Str() + "/data/hello.txt", "\xEF\xBB\xBFhello file");
    // The explicit length 5 keeps the bytes after the zero; built from the bare literal, the
    // string would end at "b".
    WritePackage(dir.Str() + "/app.apk", {{"assets/AppAssets", "manifest bytes"}, {"assets/ui/main.bndl", std::string("b\0ndl", 5)}});

    const std::vector<LocalCase> cases = {
        {"file", "file://$/data/hello.txt", "hello file", ""},
        {"file with a doubled slash", "file:///$/data/hello.txt", "hello file", ""},
        {"package entry", "jar:file://$/app.apk!/assets/AppAssets", "manifest bytes", ""},
        {"binary package entry", "jar:file://$/app.apk!/assets/ui/main.bndl", std::string("b\0ndl", 5), ""},
        {"missing file", "file://$/data/none.txt", "", "/data/none.txt': No such file or directory"},
        {"missing entry", "jar:file://$/app.apk!/assets/none.bndl", "", "Cannot find 'assets/none.bndl' in package"},
        {"missing package", "jar:file://$/none.apk!/assets/AppAssets", "", "Cannot open package '"},
        {"not a package", "jar:file://$/data/hello.txt!/x", "", "Cannot open package '"},
        {"jar without entry", "jar:file://$/app.apk", "", "Unsupported URL: jar:file://"},
        {"unknown scheme", "ftp://127.0.0.1/x", "", "Unsupported URL: ftp://"},
        {"post to a file", "file://$/data/hello.txt", "", "Cannot POST to a local URL", true},
    };
    WebRequestDriver driver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string url = Expand(c.url, dir.Str());
        auto r = c.post ? driver.Post(url, Bytes{1, 2}) : driver.Get(url);
        EXPECT_FALSE(r->IsDone()) << "a request is never done inside the call that starts it";
        EXPECT_EQ(r->Progress(), 0.0f);
        // One Poll completes a local request whether it succeeds or fails, so no waiting loop is
        // needed.
        driver.Poll();
        ASSERT_TRUE(r->IsDone());
        EXPECT_EQ(r->Progress(), 1.0f);
        if (c.errorPart.empty()) {
            EXPECT_EQ(r->Error(), "");
            EXPECT_EQ(r->Text(), c.body) << "the text drops the byte-order mark";
        } else {
            EXPECT_NE(r->Error().find(c.errorPart), std::string::npos) << r->Error();
        }
    }
    // Failed requests must leave the driver just as successful ones do, or this count would stay
    // above zero.
    EXPECT_EQ(driver.InFlight(), 0u);
}

TEST(LocalWebRequest, PackageRereadAfterItChanges) {
    TempDir dir;
    WebRequestDriver driver;
    WritePackage(dir.Str() + "/app.apk", {{"assets/a.txt", "one"}});
    auto first = driver.Get("jar:file://" + dir.Str() + "/app.apk!/assets/a.txt");
    driver.Poll();
    EXPECT_EQ(first->Text(), "one");
    // The same driver reads both versions, so nothing it kept from the first read may answer the
    // second. The new body is longer, 14 bytes against 3, so the package changes in size as well
    // as content.
    WritePackage(dir.Str() + "/app.apk", {{"assets/a.txt", "second version"}});
    auto second = driver.Get("jar:file://" + dir.Str() + "/app.apk!/assets/a.txt");
    driver.Poll();
    EXPECT_EQ(second->Text(), "second version");
}

TEST(LocalWebRequest, OnDoneRunsOnceAndMayStartTheNextRequest) {
    TempDir dir;
    files::WriteText(dir.Str() + "/a.txt", "a");
    WebRequestDriver driver;
    int calls = 0;
    WebRequestPtr next;
    auto r = driver.Get("file://" + dir.Str() + "/a.txt");
    // The callback runs inside Poll and calls Get on the same driver, so the driver must accept a
    // new request while it is still finishing this one.
    r->OnDone([&](WebRequest& done) {
        ++calls;
        EXPECT_EQ(done.Text(), "a");
        next = driver.Get("file://" + dir.Str() + "/a.txt");
    });
    driver.Poll();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->IsDone()) << "a request started from a callback waits for the next poll";
    driver.Poll();
    EXPECT_TRUE(next->IsDone());
    EXPECT_EQ(calls, 1);
    int late = 0;
    r->OnDone([&](WebRequest&) { ++late; });
    EXPECT_EQ(late, 1) << "a callback added after completion runs at once";
}

class HttpWebRequest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Serve("/hello", "hello http", 200, "text/plain");
        server.Serve("/missing", "no such page", 404, "text/plain");
        server.Serve("/broken", "oops", 500, "text/plain");
        server.Raw().Get("/big", [this](const httplib::Request& req, httplib::Response& res) {
            server.Count(req.path);
            res.set_content(std::string(4 << 20, 'x'), "application/octet-stream");
        });
        server.Raw().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            server.Count(req.path);
            // Joins the received content type and body with "|", so one response shows both.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "application/octet-stream");
        });
        server.Raw().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        server.Raw().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        server.Start();
    }
    // If polling gives up before the request is done, the failure is recorded with the URL and the
    // request is still returned, so the caller's own checks run as well.
    WebRequestPtr Run(WebRequestPtr r) {
        EXPECT_TRUE(PumpUntil(driver, [&] { return r->IsDone(); })) << r->Url();
        return r;
    }
    // Members are destroyed in reverse order: the driver goes first and ends its requests while
    // the server still exists.
    velmor::test::HttpTestServer server;
    WebRequestDriver driver;
};

TEST_F(HttpWebRequest, GetReportsBodyStatusAndFailures) {
    struct Case {
        const char* path;
        long status;
        std::string error;
        std::string body;
    };
    // A redirect reports the status of the page it ends on, so "/moved" expects 200. An error
    // status fails the request but keeps the body the server sent with it.
    const std::vector<Case> cases = {
        {"/hello", 200, "", "hello http"},
        {"/moved", 200, "", "hello http"},
        {"/missing", 404, "HTTP/1.1 404 Not Found", "no such page"},
        {"/broken", 500, "HTTP/1.1 500 Internal Server Error", "oops"},
        {"/nothing-here", 404, "HTTP/1.1 404 Not Found", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = Run(driver.Get(server.BaseUrl() + c.path));
        EXPECT_EQ(r->StatusCode(), c.status);
        EXPECT_EQ(r->Error(), c.error);
        EXPECT_EQ(r->Succeeded(), c.error.empty());
        // An empty expected body means "not compared", as for the path no route serves.
        if (!c.body.empty()) {
            EXPECT_EQ(r->Text(), c.body);
        }
    }
}

TEST_F(HttpWebRequest, RedirectToAnotherSchemeIsRefused) {
    auto r = Run(driver.Get(server.BaseUrl() + "/to-file"));
    EXPECT_FALSE(r->Succeeded());
    // A passwd file normally holds a "root:" entry, so finding that text would show that the
    // redirect had been followed to disk.
    EXPECT_EQ(r->Text().find("root:"), std::string::npos) << "no local file read through a redirect";
}

TEST_F(HttpWebRequest, PostSendsTheRawBodyWithItsContentType) {
    // Zero bytes, the first one included, and 0xFF show that the body travels by length and not as
    // a C string or UTF-8 text. The reply is compared through Data for the same reason.
    Bytes body = {0, 1, 2, 0xFF, 0, 'z'};
    WebRequestOptions o;
    o.contentType = "application/x-velmor";
    auto r = Run(driver.Post(server.BaseUrl() + "/echo", body, o));
    ASSERT_EQ(r->Error(), "");
    std::string expect = "application/x-velmor|" + std::string(body.begin(), body.end());
    EXPECT_EQ(std::string(r->Data().begin(), r->Data().end()), expect);
}

TEST_F(HttpWebRequest, ProgressRisesToOneAndBytesArriveWhole) {
    auto r = driver.Get(server.BaseUrl() + "/big");
    float last = 0;
    bool monotonic = true;
    ASSERT_TRUE(PumpUntil(driver, [&] {
        float p = r->Progress();
        // Once false, this stays false, so a single backward step between two checks fails the
        // test even if progress later reaches 1. Equal values are allowed, since a poll may bring
        // no new bytes.
        monotonic = monotonic && p >= last && p <= 1.0f;
        last = p;
        return r->IsDone();
    }));
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(r->Progress(), 1.0f);
    EXPECT_EQ(r->DownloadedBytes(), 4u << 20);
}

TEST_F(HttpWebRequest, ConnectionFailureSaysWhatFailed) {
    // The port is taken while the server is up; after Stop nothing listens there and the
    // connection fails. With no response received, the status stays 0.
    int port = server.Port();
    server.Stop();
    auto r = Run(driver.Get("http://127.0.0.1:" + std::to_string(port) + "/hello"));
    EXPECT_EQ(r->StatusCode(), 0);
    EXPECT_NE(r->Error().find("Couldn't connect to server"), std::string::npos) << r->Error();
    EXPECT_NE(r->Error().find("127.0.0.1"), std::string::npos) << r->Error();
}

TEST_F(HttpWebRequest, AbortAndDriverShutdownEndRequestsInFlight) {
    server.Raw().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset > 0) return false;
            // The delay before the first byte keeps the response open, so the requests below are
            // still in flight when they are ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sink.write("late", 4);
            sink.done();
            return true;
        });
    });
    auto aborted = driver.Get(server.BaseUrl() + "/slow");
    int doneCalls = 0;
    aborted->OnDone([&](WebRequest&) { ++doneCalls; });
    driver.Poll();
    aborted->Abort();
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_EQ(aborted->Error(), "Request aborted");
    EXPECT_EQ(doneCalls, 1);
    // Aborting a finished request must change nothing; in particular its callback must not run a
    // second time.
    aborted->Abort();
    EXPECT_EQ(doneCalls, 1);

    WebRequestPtr orphan;
    {
        // The request pointer outlives its driver here. The driver's destructor has to finish the
        // request, or its holder would wait for a result that can no longer come.
        WebRequestDriver shortLived;
        orphan = shortLived.Get(server.BaseUrl() + "/slow");
        shortLived.Poll();
    }
    EXPECT_TRUE(orphan->IsDone());
    EXPECT_EQ(orphan->Error(), "Request aborted");
}

TEST_F(HttpWebRequest, ImageResponseDecodes) {
    Image img;
    img.width = 3;
    img.height = 2;
    // Six RGBA pixels with red values 0, 40, 80, 120, 160 and 200: each differs, so swapped pixels
    // or rows would show. PNG is lossless, which allows the exact comparison below.
    for (int i = 0; i < 6; ++i) img.rgba.insert(img.rgba.end(), {uint8_t(i * 40), 0, 255, 255});
    Bytes png = EncodePng(img);
    server.Serve("/pic.png", std::string(png.begin(), png.end()), 200, "image/png");
    auto r = Run(driver.Get(server.BaseUrl() + "/pic.png"));
    Image back = r->DecodedImage();
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgba, img.rgba);
    auto text = Run(driver.Get(server.BaseUrl() + "/hello"));
    EXPECT_THROW(text->DecodedImage(), ImageError);
}
