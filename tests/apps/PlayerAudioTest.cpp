// Sound end to end: built-in resources packed by velmor-bundle, and what velmor-player writes
// with --audio-out while the demo game plays.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/assets/Bundle.h"
#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/WavFile.h"

namespace {

using velmor::test::RunProcess;
namespace files = velmor::platform::files;
using velmor::platform::AssetKind;

using velmor::test::kPlayer;
// Packs sounds with velmor-bundle and checks both the archive and the sound that velmor-player
// writes to a WAV file. Some tests build a small resources folder of their own through the
// fixture, others the demo from the source tree. The mix is checked by predicting it from the
// demo's own clips: find where the music starts, follow it until the click departs from it, then
// check the click, the music after it and the silence at the end.
const std::string kBundle = VELMOR_BINARY_DIR "/apps/velmor-bundle";
const std::string kDemo = VELMOR_SOURCE_DIR "/examples/demo";

class PlayerAudioTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    std::string src() { return dir.Str() + "/src"; }
    // Not a SetUp, because the tests that play the demo need no sources of their own. Call it
    // before Build, which reads what it writes.
    void WriteSources() {
        // 800 samples at 8000 a second last 0.1 seconds, the length checked after packing. The
        // scratch file lies outside src, so it is not packed.
        files::WriteBytes(src() + "/res/sounds/beep.wav", velmor::test::WavBytes(dir.Str() + "/scratch.wav", 1, 8000, velmor::test::Signal(800)));
        dir.Write("src/res/text/hello.txt", "hello");
        files::WriteBytes(src() + "/res/dot.png", velmor::platform::EncodePng({1, 1, {1, 2, 3, 255}}));
        dir.Write("src/bundles.json", R"({"resources":"res"})");
    }
    velmor::test::ProcessResult Build(const std::string& platform, const std::string& out) {
        return RunProcess({kBundle, "--source", src(), "--platform", platform, "--out", out});
    }
};

TEST_F(PlayerAudioTest, TheResourcesFolderIsPackedByPathAndKind) {
    WriteSources();
    auto r = Build("desktop", dir.Str() + "/desktop");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto archive = velmor::platform::Bundle::OpenFile(dir.Str() + "/desktop/AppAssets/Resources");
    std::vector<std::pair<std::string, AssetKind>> entries;
    for (const auto& e : archive->Entries()) entries.emplace_back(e.name, e.kind);
    // Names are paths below res without their extension, in name order. The build file gives only
    // the folder, so the kinds have to come from the files themselves.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, AssetKind>>{
                           {"dot", AssetKind::Texture}, {"sounds/beep", AssetKind::SoundClip}, {"text/hello", AssetKind::Text}}));
    EXPECT_NEAR(archive->Load<velmor::platform::SoundClip>("sounds/beep")->Length(), 0.1, 1e-9);
    EXPECT_NE(files::ReadText(dir.Str() + "/desktop/AppAssets/files2.txt").find("Resources|"), std::string::npos);

    ASSERT_EQ(Build("android", dir.Str() + "/game.apk").exitCode, 0);
    int err = 0;
    zip_t* z = zip_open((dir.Str() + "/game.apk").c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    // zip_name_locate gives -1 when there is no such entry, and an index from 0 up otherwise.
    EXPECT_GE(zip_name_locate(z, "assets/Resources", 0), 0);
    zip_discard(z);
}

TEST_F(PlayerAudioTest, ResourcesThatCannotBePackedFailTheBuildWithTheirName) {
    struct Case {
        const char* file;
        // Empty means the case's file gets a copy of the good beep.wav instead of text.
        std::string data;
        const char* expect;
    };
    // In the second case beep.aiff and beep.wav both become "sounds/beep" once the extension is
    // dropped. The third checks no more than that the message names the file.
    const Case cases[] = {
        {"res/notes.md", "# notes", "res/notes.md: a built-in resource must be a sound, a PNG texture, a font or a text file"},
        {"res/sounds/beep.aiff", "", "res/sounds/beep.wav: another built-in sound is named \"sounds/beep\""},
        {"res/broken.wav", "RIFF nonsense", "res/broken.wav: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // WriteSources only adds files, so without this the bad file of one case would still be
        // there to fail the next.
        std::filesystem::remove_all(src());
        WriteSources();
        if (c.data.empty()) // a readable sound of its own
            files::WriteBytes(src() + "/" + c.file, files::ReadBytes(src() + "/res/sounds/beep.wav"));
        else
            dir.Write("src/" + std::string(c.file), c.data);
        auto r = Build("desktop", dir.Str() + "/out");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    }
}

// The demo on the fixed clock at 30 frames a second: the mix holds its music, sample for
// sample, from the frame it starts, the click on top of it from the click's frame, then the
// music alone until it fades out before the demo quits.
TEST_F(PlayerAudioTest, TheDemoMixHoldsItsMusicAndItsClick) {
    ASSERT_EQ(RunProcess({kBundle, "--source", kDemo, "--platform", "desktop", "--out", dir.Str() + "/demo"}).exitCode, 0);
    std::string wav = dir.Str() + "/demo.wav";
    auto r = RunProcess({kPlayer, "run", dir.Str() + "/demo", "--data", dir.Str() + "/data", "--frames", "600",
                         "--audio-out", wav},
                        dir.Str());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("[demo] click sound"), std::string::npos) << r.out;

    auto mix = velmor::test::ReadWav(wav);
    auto music = velmor::test::ReadWav(kDemo + "/resources/sounds/music.wav");
    auto click = velmor::test::ReadWav(kDemo + "/resources/sounds/click.wav");
    ASSERT_EQ(mix.rate, 44100);
    ASSERT_EQ(music.rate, 22050); // each clip sample fills two output frames
    // One video frame is 44100 / 30 = 1470 output frames, the grid on which sounds start.
    const int64_t frame = 44100 / 30;
    const float tolerance = 2 * velmor::test::kPcmTolerance;

    // The music starts on a frame boundary: find it from the first audible sample.
    int64_t firstLoud = 0, firstMusic = 0;
    while (firstLoud < mix.Frames() && std::fabs(mix.At(firstLoud)) < 1e-3f) ++firstLoud;
    while (std::fabs(music.At(firstMusic)) < 1e-3f) ++firstMusic;
    ASSERT_LT(firstLoud, mix.Frames()) << "the mix is silent";
    // The clip's quiet lead is taken off, counted twice because each clip sample fills two output
    // frames, and the result is rounded down to a video frame. If the music is first heard at 4431
    // and its own first loud sample is 10, then 4431 - 20 = 4411 becomes 4410, which is 3 * 1470.
    const int64_t start = firstLoud - 2 * firstMusic - (firstLoud - 2 * firstMusic) % frame;
    // The music's expected value at output frame n: start + 5 gives clip sample 2, and the
    // remainder wraps round at the clip's end for a loop. n must not lie before start.
    auto m = [&](int64_t n) { return music.At(((n - start) / 2) % music.Frames()); };

    int64_t n = start;
    while (n < mix.Frames() && std::fabs(mix.At(n) - m(n)) <= tolerance) ++n;
    // Reaching the end would mean the mix never departed from the music, so there would be no
    // click to look at.
    ASSERT_LT(n, mix.Frames()) << "no click on top of the music";
    ASSERT_GT(n - start, 2 * frame) << "the music plays alone first";
    // The click may begin too quietly to pass the tolerance at once, so its start is rounded down
    // to the video frame: a departure at 7400 gives 7350.
    const int64_t clickStart = n - n % frame;
    // From here the mix must be the plain sum of both sounds. The click fills two output frames a
    // sample as well, hence twice its length.
    for (int64_t k = clickStart; k < clickStart + 2 * click.Frames(); ++k)
        ASSERT_NEAR(mix.At(k, 0), m(k) + click.At((k - clickStart) / 2), tolerance) << "the click at " << k;
    n = clickStart + 2 * click.Frames();
    while (n < mix.Frames() && std::fabs(mix.At(n, 1) - m(n)) <= tolerance) ++n;
    // The scan resumed right after the click, so this asks for more than one further video frame
    // of music alone.
    EXPECT_GT(n - clickStart, 2 * click.Frames() + frame) << "music alone after the click";
    double tail = 0;
    // Takes the loudest sample of the last 1470 output frames, whatever its sign.
    for (int64_t k = mix.Frames() - frame; k < mix.Frames(); ++k) tail = std::max(tail, double(std::fabs(mix.At(k))));
    EXPECT_LT(tail, 1e-3) << "faded out by the end";
}

} // namespace

namespace {

// Each package shape keeps the built-in resources where the player looks for them.
TEST_F(PlayerAudioTest, EveryPackageShapeCarriesItsBuiltinSounds) {
    struct Case {
        const char* builder;
        const char* player;
        const char* out;
    };
    // The two tools name the last platform differently: the builder says desktop, the player
    // linux. The Android package is a file, the others are folders.
    for (const Case& c : {Case{"android", "android", "demo.apk"}, Case{"ios", "ios", "ios"}, Case{"desktop", "linux", "desktop"}}) {
        SCOPED_TRACE(c.player);
        std::string package = dir.Str() + "/" + c.out;
        ASSERT_EQ(RunProcess({kBundle, "--source", kDemo, "--platform", c.builder, "--out", package}).exitCode, 0);
        // Each player gets its own data folder, so nothing saved by one run can affect the next.
        auto r = RunProcess({kPlayer, "run", package, "--platform", c.player, "--data", dir.Str() + "/data-" + c.player,
                             "--frames", "600"},
                            dir.Str());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("[demo] music: music (SoundClip)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("[demo] click sound"), std::string::npos) << r.out;
    }
}

} // namespace
