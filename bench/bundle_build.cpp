// Peak memory of velmor-bundle on a bundle of many large PNGs (48 of about 1 MB, random
// pixels that do not compress): the builder streams each asset from its file into the
// archive, so its peak resident memory must stay near that of building one of those PNGs
// alone (the largest asset plus a fixed amount), whatever the count. Beside it, the same
// archive made the way a builder holding every asset in memory makes it (each file read,
// BundleWriter::Add, ToBytes), in a process of its own; the two archives must be the same
// bytes. Peak memory is each process's high-water mark (getrusage of the child).
//   build/bench/bench_bundle_build
#include "Ratio.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/BundleWriter.h"
#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"

using namespace velmor::platform;
namespace fs = std::filesystem;

namespace {

constexpr int kPngs = 48;
constexpr int kSide = 512; // 512 x 512 RGBA: 1 MiB of pixels

// Runs the program; its peak resident memory in MiB, or -1 when it fails.
double PeakMbOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (FILE* quiet = std::freopen("/dev/null", "w", stdout); !quiet) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss / 1024.0 : -1;
}

// The same bundle from memory: every file read and held, then the archive made at once.
int InMemory(const std::string& folder, int count, const std::string& out) {
    BundleWriter w("tex.bndl");
    for (int i = 0; i < count; ++i) {
        const std::string name = "t" + std::to_string(1000 + i).substr(1);
        w.Add(name, AssetKind::Texture, files::ReadBytes(folder + "/" + name + ".png"));
    }
    files::WriteBytes(out, w.ToBytes());
    return 0;
}

void WriteSource(const std::string& root, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + R"({"file":"tex/t)" + std::to_string(1000 + i).substr(1) + R"(.png","kind":"texture"})";
    files::WriteText(root + "/bundles.json", R"({"bundles":[{"path":"tex.bndl","assets":[)" + list + "]}]}");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--in-memory") return InMemory(argv[2], std::atoi(argv[3]), argv[4]);
    char pattern[] = "/tmp/velmor-bench-bundle-build-XXXXXX";
    if (!mkdtemp(pattern)) return std::fprintf(stderr, "no temporary folder\n"), 1;
    const std::string dir = pattern;
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};

    // Random pixels from a fixed seed: the PNGs are the same on every run, and about 1 MB each.
    uint32_t seed = 12345;
    uint64_t inputBytes = 0, largest = 0;
    for (int i = 0; i < kPngs; ++i) {
        Image image{kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide * 4)};
        for (auto& b : image.rgba) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        const Bytes png = EncodePng(image);
        files::WriteBytes(dir + "/src/tex/t" + std::to_string(1000 + i).substr(1) + ".png", png);
        inputBytes += png.size();
        largest = std::max<uint64_t>(largest, png.size());
    }
    WriteSource(dir + "/src", kPngs);
    WriteSource(dir + "/one", 1);
    fs::create_directories(dir + "/one/tex");
    fs::copy_file(dir + "/src/tex/t000.png", dir + "/one/tex/t000.png");

    const std::string bundle = VELMOR_BINARY_DIR "/apps/velmor-bundle";
    const double all = PeakMbOf({bundle, "--source", dir + "/src", "--out", dir + "/out", "--no-progress"});
    const double one = PeakMbOf({bundle, "--source", dir + "/one", "--out", dir + "/out-one", "--no-progress"});
    const double held = PeakMbOf({"/proc/self/exe", "--in-memory", dir + "/src/tex", std::to_string(kPngs), dir + "/held.bndl"});
    if (all < 0 || one < 0 || held < 0) return std::fprintf(stderr, "a build failed\n"), 1;
    if (files::ReadBytes(dir + "/out/AppAssets/tex.bndl") != files::ReadBytes(dir + "/held.bndl"))
        return std::fprintf(stderr, "the streamed bundle differs from the in-memory writer's bytes\n"), 1;

    std::printf("%d PNGs, %.1f MB in all, the largest %.2f MB; the streamed and in-memory bundles are the same bytes\n", kPngs,
                inputBytes / 1e6, largest / 1e6);
    std::printf("velmor-bundle, %d PNGs      peak RSS %7.1f MiB\n", kPngs, all);
    std::printf("velmor-bundle, 1 PNG        peak RSS %7.1f MiB\n", one);
    std::printf("all held in memory          peak RSS %7.1f MiB\n", held);
    const double bounded = all / one, streamed = all / held;
    char note[96];
    std::snprintf(note, sizeof note, "peak RSS %.1f MiB vs %.1f MiB (1 PNG), %.1f MiB (all held)", all, one, held);
    using velmor::bench::Goal;
    velmor::bench::Report({"bundle build peak RSS, " + std::to_string(kPngs) + " x 1 MB PNGs", "one PNG's build", bounded,
                           1.25, Goal::AtMost, "x", note, "memory"});
    velmor::bench::Report({"bundle build peak RSS, streamed", "every asset held in memory", streamed, 0, Goal::None, "x", note, "memory"});
    return 0;
}
