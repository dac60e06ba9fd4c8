// The demo's shop panel as velmor-player draws it: the package built from examples/demo,
// booted on a small screen with a web server for its news, its picture (taken once the news
// is in and the card scratched) compared with the expected one: the strip of goods after a
// wrap, the scratched card, the full news bar and the sparkles cut to their window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/io/ImageCodec.h"
#include "support/HttpTestServer.h"
#include "support/PictureCompare.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::RunProcess;

TEST(DemoPictureTest, ShopPanelLooksAsExpected) {
    velmor::test::TempDir dir;
    const std::string package = dir.Str() + "/demo";
    auto built = RunProcess({VELMOR_BINARY_DIR "/apps/velmor-bundle", "--source", VELMOR_SOURCE_DIR "/examples/demo",
                             "--platform", "desktop", "--out", package});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const std::string profile = dir.Write("profile.json", R"({"device": {"screenWidth": 640, "screenHeight": 360}})");
    const std::string picture = dir.Str() + "/shop.png";
    velmor::test::HttpTestServer web;
    web.Serve("/news.txt", "Today in Velmor: the shop is open.\n", 200, "text/plain");
    web.Start();
    setenv("VELMOR_DEMO_PICTURE", picture.c_str(), 1);
    setenv("VELMOR_DEMO_WEB", web.Url("/").c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
#if defined(__SANITIZE_THREAD__)
    setenv("LP_NUM_THREADS", "0", 1);
#endif
    auto r = RunProcess({VELMOR_BINARY_DIR "/apps/velmor-player", "run", package, "--platform", "linux", "--profile",
                         profile, "--data", dir.Str() + "/data", "--frames", "600"},
                        dir.Str());
    unsetenv("VELMOR_DEMO_PICTURE");
    unsetenv("VELMOR_DEMO_WEB");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(web.Requests("/news.txt"), 1);
    EXPECT_NE(r.out.find("[demo] downloaded news.txt: Today in Velmor"), std::string::npos) << r.out;
    ASSERT_NE(r.out.find("[demo] picture of the shop panel: " + picture), std::string::npos) << r.out;
    std::ifstream in(picture, std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = velmor::platform::DecodeImage(png.data(), png.size());
    // Glyph edges may differ a little between FreeType builds.
    EXPECT_TRUE(velmor::test::MatchesPicture(image, "apps/pictures/demo_shop.png", {8, 60}));
}

} // namespace
