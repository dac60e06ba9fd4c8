// velmor-player run on the demo game, built by velmor-bundle, for each platform profile.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <filesystem>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;
// Plays the demo game end to end: the bundler builds a package into the temporary folder, the
// player runs it, and the tests check the exit code, the demo's printed lines, its pictures and
// the error texts. Build and Run wrap those two steps for the fixture; the replay test starts the
// player itself because it needs environment variables and a data folder for each run. Both tools
// are used as built programs, so the bundler has to exist in the build tree before these tests
// run.
const std::string kBundle = VELMOR_BINARY_DIR "/apps/velmor-bundle";
const std::string kDemo = VELMOR_SOURCE_DIR "/examples/demo";

class PlayerRunTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    // Returns `out` even when the bundler fails: the failure is recorded, and the test goes on to
    // run whatever is there.
    std::string Build(const std::string& platform, const std::string& out) {
        auto r = RunProcess({kBundle, "--source", kDemo, "--platform", platform, "--out", out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return out;
    }
    // The limit of 600 frames stops a demo that never reaches its own end, so it fails on its exit
    // code instead of hanging.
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
    // Builder and player name the desktop differently: the package is built for "desktop" and
    // played as "linux".
    const Case cases[] = {{"android", "android", "demo.apk"}, {"ios", "ios", "ios"}, {"desktop", "linux", "desktop"}};
    for (const auto& c : cases) {
        std::string package = Build(c.builder, dir.Str() + "/" + c.out);
        auto r = Run(package, c.player);
        EXPECT_EQ(r.exitCode, 0) << c.player << "\n" << r.out << r.err;
        // Each line is searched for on its own, so this proves that all the steps happened but not
        // their order.
        for (const char* line : {"[demo] Main.Start on", "[demo] ShopPanel.Awake on ShopPanel", "[demo] panel built: ShopPanel under Canvas",
                                 "[demo] asset request served", "[demo] item strip shows Sword", "[demo] pressed Shield",
                                 "[demo] long press on Shield", "[demo] item strip shows Ring",
                                 "[demo] scratched the card (4)", "[demo] clicked BuyButton", "[demo] ShopPanel.OnDestroy",
                                 "[demo] done"})
            EXPECT_NE(r.out.find(line), std::string::npos) << c.player << ": " << line << "\n" << r.out;
    }
}

// The demo's scripted input, recorded, drives a run whose script gives none.
TEST_F(PlayerRunTest, TheDemosRecordedInputReplays) {
    std::string package = Build("desktop", dir.Str() + "/desktop");
    const std::string rec = dir.Str() + "/demo-input.jsonl";
    // The shop panel's own picture of itself, taken once it has been tried out, in each run.
    const std::string shop1 = "VELMOR_DEMO_PICTURE=" + dir.Str() + "/shop1.png";
    const std::string shop2 = "VELMOR_DEMO_PICTURE=" + dir.Str() + "/shop2.png";
    // env hands the variable to this child alone. The run records its input to `rec`, which the
    // second run reads, so it must succeed before the test can go on.
    auto first = RunProcess({"/usr/bin/env", shop1, kPlayer, "run", package, "--platform", "linux", "--data", dir.Str() + "/data1",
                             "--frames", "600", "--record-input", rec, "--screenshot", dir.Str() + "/first.png",
                             "--screenshot-every", "20"},
                            dir.Str());
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    // A separate data folder keeps what the first run saved from influencing the replay. The
    // picture interval has to equal the first run's, or the frame numbers would not pair up.
    auto second = RunProcess({"/usr/bin/env", "VELMOR_DEMO_REPLAY=1", shop2, kPlayer, "run", package, "--platform", "linux",
                              "--data", dir.Str() + "/data2", "--frames", "600", "--input", rec, "--screenshot",
                              dir.Str() + "/second.png", "--screenshot-every", "20"},
                             dir.Str());
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    auto demoLines = [](const std::string& out) {
        std::string lines;
        for (const char* l : {"[demo] pressed Shield", "[demo] long press on Shield", "[demo] item strip shows Ring",
                              "[demo] scratched the card (1)", "[demo] scratched the card (4)", "[demo] clicked BuyButton",
                              "[demo] ShopPanel.OnClick after", "[demo] done"}) {
            size_t at = out.find(l);
            // Takes the text from the match to the end of its line, so details printed after the
            // searched words are compared too. With no newline left, the length is larger than the
            // rest and substr stops at the end.
            lines += at == std::string::npos ? std::string("missing ") + l : out.substr(at, out.find('\n', at) - at);
            lines += "\n";
        }
        return lines;
    };
    EXPECT_EQ(demoLines(second.out), demoLines(first.out));
    // A line absent from both runs would read "missing" in both and compare equal, so the first
    // run is checked for it separately.
    EXPECT_EQ(demoLines(first.out).find("missing"), std::string::npos) << first.out;
    // The same pictures, frame for frame, while the strip is dragged, the card scratched and after.
    int compared = 0;
    for (int f = 20; f <= 600; f += 20) {
        char a[64], b[64];
        std::snprintf(a, sizeof a, "/first-%06d.png", f);
        std::snprintf(b, sizeof b, "/second-%06d.png", f);
        // The demo may quit before frame 600, so later pictures need not exist. Only the first
        // run's file is asked for: if its partner is missing, that one reads as empty and the
        // comparison fails.
        if (!std::filesystem::exists(dir.Str() + a)) continue;
        std::ifstream fa(dir.Str() + a, std::ios::binary), fb(dir.Str() + b, std::ios::binary);
        std::string da((std::istreambuf_iterator<char>(fa)), {}), db((std::istreambuf_iterator<char>(fb)), {});
        // Comparing the result as a bool keeps the raw picture bytes out of the failure message.
        EXPECT_EQ(da == db, true) << "frame " << f;
        ++compared;
    }
    // Without this a run that wrote no pictures would pass with nothing compared. Three means the
    // first run got at least as far as frame 60.
    EXPECT_GE(compared, 3);
    auto bytes = [this](const char* name) {
        std::ifstream in(dir.Str() + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Two missing pictures would be equal as empty strings, so the first has to be shown to exist.
    EXPECT_FALSE(bytes("/shop1.png").empty()) << first.out;
    EXPECT_TRUE(bytes("/shop1.png") == bytes("/shop2.png")) << "the replay takes the same picture of the shop";
}

TEST_F(PlayerRunTest, MissingPackagedFileStopsTheBootWithItsName) {
    std::string package = Build("ios", dir.Str() + "/ios");
    // Removed after a complete build, so this file is the only thing the package lacks.
    std::filesystem::remove(package + "/Raw/files2.txt");
    auto r = Run(package, "ios");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("files2.txt"), std::string::npos) << r.err;
    // The demo's first script line must be absent, which shows that the boot stopped before the
    // game started.
    EXPECT_EQ(r.out.find("[demo] Main.Start"), std::string::npos);
}

TEST_F(PlayerRunTest, MissingPackage) {
    auto r = RunProcess({kPlayer, "run", dir.Str() + "/nothing-here"});
    // A package that is not there at all gives 2, unlike the 1 for a package that fails during its
    // boot.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nothing-here"), std::string::npos);
}

} // namespace
