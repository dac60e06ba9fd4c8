/*
 * Compares a rendered image with a stored PNG, pixel by pixel within a tolerance, and explains a
 * mismatch through a gtest result. On failure it writes the rendered image to the build folder,
 * with a marked difference picture when the sizes agree. Setting an environment variable makes the
 * same call store the image as the new expectation instead.
 */
#include "support/PictureCompare.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmor::test {

namespace fs = std::filesystem;

namespace {

void WritePng(const fs::path& path, const platform::Image& image) {
    fs::create_directories(path.parent_path());
    auto png = platform::EncodePng(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
}

} // namespace

void UseSoftwareRendering() {
    // The final 0 keeps a value already set in the environment. Mesa reads these variables when it
    // loads, so the call belongs before any rendering.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
#if defined(__SANITIZE_THREAD__)
    // Makes Mesa's software rasterizer work in the calling thread, with no worker threads for the
    // thread sanitizer to follow.
    setenv("LP_NUM_THREADS", "0", 0);
#endif
}

// Packs a pixel with red in the top byte, so opaque red is 0xFF0000FF. The caller keeps x and y
// inside the image; nothing is checked here.
uint32_t PixelAt(const platform::Image& image, int x, int y) {
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

::testing::AssertionResult MatchesPicture(const platform::Image& actual, const std::string& expectedPath,
                                          PictureTolerance tolerance) {
    const fs::path expected = fs::path(VELMOR_SOURCE_DIR) / "tests" / expectedPath;
    const char* update = std::getenv("VELMOR_UPDATE_PICTURES");
    if (update && std::string(update) == "1") {
        WritePng(expected, actual);
        return ::testing::AssertionSuccess() << "updated " << expected;
    }
    std::ifstream in(expected, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure()
               << "no expected picture " << expected << " (run with VELMOR_UPDATE_PICTURES=1 to make it)";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::Image want = platform::DecodeImage(bytes.data(), bytes.size());

    const fs::path outDir = fs::path(VELMOR_BINARY_DIR) / "picture-diffs";
    const std::string stem = fs::path(expectedPath).stem().string();
    // The loop below indexes both images with one offset, so different sizes must return here.
    if (want.width != actual.width || want.height != actual.height) {
        WritePng(outDir / (stem + ".actual.png"), actual);
        return ::testing::AssertionFailure() << "picture is " << actual.width << " x " << actual.height
                                             << ", expected " << want.width << " x " << want.height << " ("
                                             << expected << "); rendered: " << outDir / (stem + ".actual.png");
    }
    platform::Image diff = want;
    size_t bad = 0;
    int worst = 0;
    for (size_t i = 0; i < want.rgba.size(); i += 4) {
        int d = 0;
        // The largest difference of the four channels, alpha included: (10, 20, 30, 255) against
        // (12, 15, 30, 255) gives 5.
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(want.rgba[i + c]) - int(actual.rgba[i + c])));
        worst = std::max(worst, d);
        if (d > tolerance.channel) {
            ++bad;
            diff.rgba[i] = 255, diff.rgba[i + 1] = 0, diff.rgba[i + 2] = 0, diff.rgba[i + 3] = 255;
        } else {
            // Squeezes matching pixels into the pale range 128 to 191 (0 becomes 128, 255 becomes
            // 191), so the red ones stand out.
            for (int c = 0; c < 3; ++c) diff.rgba[i + c] = static_cast<uint8_t>(128 + want.rgba[i + c] / 4);
            diff.rgba[i + 3] = 255;
        }
    }
    // Both limits are inclusive, and a passing comparison writes no files.
    if (bad <= tolerance.badPixels) return ::testing::AssertionSuccess();
    WritePng(outDir / (stem + ".actual.png"), actual);
    WritePng(outDir / (stem + ".diff.png"), diff);
    return ::testing::AssertionFailure() << bad << " pixels differ from " << expected << " by up to " << worst
                                         << " (tolerance " << tolerance.channel << "); rendered: "
                                         << outDir / (stem + ".actual.png") << ", diff: "
                                         << outDir / (stem + ".diff.png");
}

} // namespace velmor::test
