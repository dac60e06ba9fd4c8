/*
 * Serves a small bundle from a temporary folder over a local HTTP server and loads it through a
 * loader whose requests advance only while the web driver is pumped. The server's request counts
 * tell a real transfer from a cache hit. The last test drives the memory cache alone, without
 * server or loader.
 */
#include <gtest/gtest.h>

#include "platform/assets/BundleLoader.h"
#include "platform/assets/BundleWriter.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"
#include "support/WebPump.h"

using namespace velmor::platform;

namespace {

class BundleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BundleWriter w("a.bndl");
        w.Add("note", AssetKind::Text, std::string("hello"));
        bytes = w.ToBytes();
        // Taken from the same bytes that are served, so it is the true hash of a.bndl.
        hash = Hash128::Of(bytes.data(), bytes.size());
        files::WriteBytes(dir.Str() + "/src/a.bndl", bytes);
        files::WriteText(dir.Str() + "/src/junk.bndl", "junk");
        server.ServeFolder(dir.Str() + "/src");
        server.Start();
    }
    // A request that never finishes is recorded as a failure but still returned, so callers go on
    // to their own checks.
    BundleRequestPtr Wait(WebRequestDriver& web, BundleRequestPtr r) {
        EXPECT_TRUE(velmor::test::PumpUntil(web, [&] { return r->IsDone(); }));
        return r;
    }
    std::string Url(const std::string& name) { return server.BaseUrl() + "/" + name; }
    // Declared before the server, so the served folder is destroyed after it.
    velmor::test::TempDir dir;
    velmor::test::HttpTestServer server;
    Bytes bytes;
    Hash128 hash;
};

} // namespace

TEST_F(BundleLoaderTest, CacheServesByHashFromMemoryAndFromDisk) {
    std::string cacheDir = dir.Str() + "/persistent/BundleCache";
    {
        // This block ends the first loader and its memory cache; only the files in `cacheDir`
        // carry over to the second.
        WebRequestDriver web;
        BundleLoader loader(web, cacheDir);
        auto first = Wait(web, loader.LoadCached(Url("a.bndl"), hash));
        ASSERT_EQ(first->Error(), "");
        EXPECT_FALSE(first->FromCache());
        EXPECT_EQ(first->GetBundle()->Path(), "a.bndl");
        EXPECT_EQ(server.Requests("/a.bndl"), 1);

        auto second = loader.LoadCached(Url("a.bndl"), hash);
        EXPECT_FALSE(second->IsDone()) << "a cache hit still completes a frame later";
        Wait(web, second);
        EXPECT_TRUE(second->FromCache());
        EXPECT_EQ(server.Requests("/a.bndl"), 1);

        auto fresh = Wait(web, loader.Load(Url("a.bndl")));
        EXPECT_FALSE(fresh->FromCache());
        EXPECT_EQ(server.Requests("/a.bndl"), 2) << "the uncached load always transfers";
        EXPECT_EQ(loader.TransferCount(), 2u);
    }
    WebRequestDriver web;
    BundleLoader restarted(web, cacheDir);
    auto fromDisk = Wait(web, restarted.LoadCached(Url("a.bndl"), hash));
    EXPECT_TRUE(fromDisk->FromCache());
    EXPECT_EQ(fromDisk->GetBundle()->Load<TextResource>("note")->Text(), "hello");
    // Still 2, so the restarted loader got the bundle without asking the server.
    EXPECT_EQ(server.Requests("/a.bndl"), 2);
}

TEST_F(BundleLoaderTest, FailuresSayWhatWentWrongAndAreNotCached) {
    WebRequestDriver web;
    BundleLoader loader(web, dir.Str() + "/cache");
    auto missing = Wait(web, loader.LoadCached(Url("none.bndl"), hash));
    EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing->TakeBundle(), nullptr);
    // Requested under the hash of a.bndl: had the junk been stored, it would later be served in
    // that bundle's place.
    auto junk = Wait(web, loader.LoadCached(Url("junk.bndl"), hash));
    EXPECT_NE(junk->Error().find("Cannot open bundle " + Url("junk.bndl") + ": not a bundle"), std::string::npos)
        << junk->Error();
    EXPECT_FALSE(files::Exists(loader.Cache().FileFor(hash)));
    auto local = Wait(web, loader.Load("file://" + dir.Str() + "/src/a.bndl"));
    EXPECT_EQ(local->Error(), "");
    // The registry knows the bundle by the path written into it, not by the URL it came from.
    EXPECT_EQ(loader.Registry()->Find("a.bndl"), local->GetBundle());
}

TEST(BundleCache, MemoryIsBoundedLeastRecentlyUsedFirst) {
    BundleCache cache("", 100);
    auto h = [](uint8_t n) {
        Hash128 x;
        x.bytes[0] = n;
        return x;
    };
    cache.Store(h(1), std::make_shared<const Bytes>(40, 1));
    cache.Store(h(2), std::make_shared<const Bytes>(40, 2));
    // Also a use: it makes 1 more recent than 2. Storing 3 would bring the total to 120 of 100, so
    // 2 is dropped and 80 remain.
    EXPECT_TRUE(cache.Find(h(1)));
    cache.Store(h(3), std::make_shared<const Bytes>(40, 3));
    EXPECT_TRUE(cache.Find(h(1)));
    EXPECT_FALSE(cache.Find(h(2))) << "the least recently used went first";
    EXPECT_TRUE(cache.Find(h(3)));
    EXPECT_LE(cache.MemoryBytes(), 100u);
    cache.Store(h(4), std::make_shared<const Bytes>(500, 4));
    EXPECT_FALSE(cache.Find(h(4))) << "larger than the whole budget: not kept";
}
