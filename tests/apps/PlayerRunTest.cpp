// velmor-player run on the demo game, built by velmor-bundle, for each platform profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";
const std::string kBundle = VELMOR_BINARY_DIR "/apps/velmor-bundle";
const std::string kDemo = VELMOR_SOURCE_DIR "/examples/demo";

class PlayerRunTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    std::string Build(const std::string& platform, const std::string& out) {
        auto r = RunProcess({kBundle, "--source", kDemo, "--platform", platform, "--out", out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return out;
    }
    ProcessResult Run(const std::string& package, const std::string& platform) {
        return RunProcess({kPlayer, "run", package, "--platform", platform, "--data", dir.Str() + "/data", "--frames", "600"},
                          dir.Str());
    }
};

TEST_F(PlayerRunTest, DemoPlaysThroughOnEveryProfile) {
    struct Case {
        const char* builder;
        const char* player;
        const char* out;
    };
    const Case cases[] = {{"android", "android", "demo.apk"}, {"ios", "ios", "ios"}, {"desktop", "linux", "desktop"}};
    for (const auto& c : cases) {
        std::string package = Build(c.builder, dir.Str() + "/" + c.out);
        auto r = Run(package, c.player);
        EXPECT_EQ(r.exitCode, 0) << c.player << "\n" << r.out << r.err;
        for (const char* line : {"[demo] Main.Start on", "[demo] ShopPanel.Awake on ShopPanel", "[demo] panel built: ShopPanel under Canvas",
                                 "[demo] asset request served", "[demo] pressed Item2", "[demo] long press on Item2",
                                 "[demo] item strip scrolled", "[demo] clicked BuyButton", "[demo] ShopPanel.OnDestroy",
                                 "[demo] done"})
            EXPECT_NE(r.out.find(line), std::string::npos) << c.player << ": " << line << "\n" << r.out;
    }
}

TEST_F(PlayerRunTest, MissingPackagedFileStopsTheBootWithItsName) {
    std::string package = Build("ios", dir.Str() + "/ios");
    std::filesystem::remove(package + "/Raw/files2.txt");
    auto r = Run(package, "ios");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("files2.txt"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("[demo] Main.Start"), std::string::npos);
}

TEST_F(PlayerRunTest, MissingPackage) {
    auto r = RunProcess({kPlayer, "run", dir.Str() + "/nothing-here"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nothing-here"), std::string::npos);
}

} // namespace
