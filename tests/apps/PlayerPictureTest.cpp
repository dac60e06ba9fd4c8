// Pictures from velmor-player: --screenshot with a frame or every N frames, Engine.Screenshot
// from scripts, unwritable paths, a machine where EGL cannot start, and runs that never ask
// for a picture never loading a GL driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/io/ImageCodec.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;
namespace fs = std::filesystem;

using velmor::test::kPlayer;

// Has the player take pictures in a child process and judges the outcome from outside, by the
// files left in the temporary folder, the exit code and counted lines of output. The fixture's
// Exec writes the script and a 64 by 48 screen profile, points the data and install folders into
// the same temporary folder and appends the test's own options. ScopedEnv changes the test
// process's environment for its children, so it has to be in place before Exec is called. ReadAll
// returns an empty vector for a file that cannot be opened, which a caller must rule out before
// comparing two results.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Sets an environment variable for the children of one test.
struct ScopedEnv {
    std::string name;
    // setenv reads the member because `n` has been moved from by then. The final 1 replaces a
    // value that is already set.
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) { setenv(name.c_str(), value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name.c_str()); }
};

// A script that leaves a beat listener runs to its limit (a done script ends after its frame).
const char* const kBusy = "UpdateBeat:Add(function() end)";

class PlayerPictureTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    // Makes Mesa render in software, so the pictures do not depend on the machine's graphics card.
    // As a member it is set before the test body runs and unset after it.
    ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
#if defined(__SANITIZE_THREAD__)
    // Zero threads makes Mesa's software rasterizer work in the calling thread, so ThreadSanitizer
    // has no driver worker threads to watch.
    ScopedEnv rasterizerThreads{"LP_NUM_THREADS", "0"};
#endif
    ProcessResult Exec(const std::string& script, std::vector<std::string> extra = {}) {
        std::string path = dir.Write("game/main.lua", script);
        std::string profile = dir.Write("profile.json", R"({"device": {"screenWidth": 64, "screenHeight": 48}})");
        std::vector<std::string> argv{kPlayer, "exec", path, "--data", dir.Str() + "/data", "--install",
                                      dir.Str() + "/install", "--profile", profile};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, dir.Str());
    }
};

TEST_F(PlayerPictureTest, PictureAtAFrameHasTheScreenSizeAndTheSameBytesEveryRun) {
    const std::string a = dir.Str() + "/a.png", b = dir.Str() + "/b.png";
    // The script is empty, yet exit 3 is expected: with a picture asked for at frame 3, the run
    // goes on to its limit of 5 instead of ending after its first frame.
    auto r = Exec("", {"--frames", "5", "--screenshot", a, "--screenshot-frame", "3"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    r = Exec("", {"--frames", "5", "--screenshot", b, "--screenshot-frame", "3"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    auto bytes = ReadAll(a);
    // Two missing files would both read as empty and compare equal, so this has to come before the
    // comparison.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, ReadAll(b));
    auto image = velmor::platform::DecodeImage(bytes.data(), bytes.size());
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
}

TEST_F(PlayerPictureTest, EveryNFramesNumbersThePictures) {
    // Seven frames with a picture every 3 give frames 3 and 6. The number goes in front of the
    // extension, padded to six digits, and the plain name is not written.
    auto r = Exec("", {"--frames", "7", "--screenshot", dir.Str() + "/shot.png", "--screenshot-every", "3"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(fs::exists(dir.Str() + "/shot-000003.png"));
    EXPECT_TRUE(fs::exists(dir.Str() + "/shot-000006.png"));
    EXPECT_FALSE(fs::exists(dir.Str() + "/shot-000001.png"));
    EXPECT_FALSE(fs::exists(dir.Str() + "/shot.png"));
}

TEST_F(PlayerPictureTest, WithoutAFrameThePictureShowsTheLastFrame) {
    // kBusy keeps the run alive up to frame 2; an empty script could end sooner.
    auto r = Exec(kBusy, {"--frames", "2", "--screenshot", dir.Str() + "/last.png"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(fs::exists(dir.Str() + "/last.png"));
}

TEST_F(PlayerPictureTest, ScriptsTakePicturesAndAnUnwritablePathIsOneErrorLine) {
    const std::string data = dir.Str() + "/data";
    // The 3 at the end is the script's own Engine.Quit code, not the frame limit. --verbose is
    // needed because the "Screenshot written" lines are the host's.
    auto r = Exec(R"(
print("first", Engine.Screenshot("shot.png"))
print("second", Engine.Screenshot("no/such/folder/shot.png"))
print("absolute", Engine.Screenshot(")" + dir.Str() + R"(/abs.png"))
print("after")
Engine.Quit(3)
)", {"--verbose"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.out.find("first\ttrue"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("second\tfalse"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("absolute\ttrue"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after"), std::string::npos) << r.out;
    // A relative name lies in the persistent data folder, not in the working folder.
    EXPECT_TRUE(fs::exists(data + "/shot.png"));
    EXPECT_FALSE(fs::exists(dir.Str() + "/shot.png"));
    EXPECT_TRUE(fs::exists(dir.Str() + "/abs.png"));
    // Both streams are joined, so the counts hold whichever one carries the line and a message
    // repeated on the other would show.
    const std::string both = r.out + r.err;
    EXPECT_EQ(Count(both, "Screenshot written: " + data + "/shot.png"), 1u) << both;
    EXPECT_EQ(Count(both, "Screenshot written: " + dir.Str() + "/abs.png"), 1u) << both;
    EXPECT_EQ(Count(r.err, "Screenshot failed: cannot write '" + data + "/no/such/folder/shot.png'"), 1u) << r.err;
}

TEST_F(PlayerPictureTest, WhenEglCannotStartOneErrorAndTheRunGoesOn) {
    // Points the EGL loader at a driver description that does not exist, so it finds no driver to
    // start.
    ScopedEnv noVendor("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");
    auto r = Exec(R"(
print("script", Engine.Screenshot("s.png"))
UpdateBeat:Add(function() if Engine.FrameCount() >= 6 then Engine.Quit(4) end end)
)",
                  {"--screenshot", dir.Str() + "/shot.png", "--screenshot-every", "1"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.out.find("script\tfalse"), std::string::npos) << r.out;
    // The script asks once and --screenshot-every 1 asks again each frame until the quit at frame
    // 6, so a count of 1 shows that the failed start is not reported again for each picture.
    EXPECT_EQ(Count(r.err, "cannot start the renderer"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "Error:"), 1u) << r.err;
}

TEST_F(PlayerPictureTest, RunsWithoutPicturesLoadNoGlDriver) {
    // LD_DEBUG=files makes the dynamic loader report on standard error each library it handles, so
    // a driver's name there means it was loaded.
    ScopedEnv trace("LD_DEBUG", "files");
    auto quiet = Exec(kBusy, {"--frames", "3"});
    ASSERT_EQ(quiet.exitCode, 3) << quiet.err;
    EXPECT_EQ(quiet.err.find("libEGL_mesa"), std::string::npos);
    // The control run: the same script with a picture must show the driver, or its absence above
    // would prove nothing.
    auto drawing = Exec(kBusy, {"--frames", "3", "--screenshot", dir.Str() + "/p.png"});
    ASSERT_EQ(drawing.exitCode, 3);
    EXPECT_NE(drawing.err.find("libEGL_mesa"), std::string::npos) << "the probe no longer sees the driver load";
}

} // namespace
