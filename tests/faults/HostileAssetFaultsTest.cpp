// Hostile asset data: fonts, images, sounds, templates, texts and particle effects made to
// crash a decoder, hang it, or make a few kilobytes decode to gigabytes. Each input runs in a
// child process, which must refuse it (or bound it) within a few seconds and a peak memory
// under 256 MiB; a crash or a hang shows as the child's signal.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <zlib.h>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetLimits.h"
#include "platform/assets/Decoders.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Mixer.h"
#include "platform/io/ImageCodec.h"
#include "platform/render/ParticleRenderer.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/TextGenerator.h"
#include "support/EngineFixture.h"

namespace velmor {
namespace {

using platform::Bytes;

struct ChildOutcome {
    int exitCode = -1; // the child's exit code, -1 when a signal ended it
    int signal = 0;
    long peakKiB = 0;
};

// Runs `job` in a child with a 20-second alarm; exit 0 when it returned true.
ChildOutcome InChild(const std::function<bool()>& job) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        bool ok = false;
        try {
            ok = job();
        } catch (...) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ChildOutcome out;
    out.peakKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
    return out;
}

// True when `decode` throws an error whose message holds `why`.
template <class Error>
bool Refuses(const std::function<void()>& decode, const std::string& why) {
    try {
        decode();
    } catch (const Error& e) {
        if (std::string(e.what()).find(why) != std::string::npos) return true;
        std::fprintf(stderr, "refused, but said: %s\n", e.what());
        return false;
    }
    std::fprintf(stderr, "accepted\n");
    return false;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A valid table directory (cmap, head, hhea, hmtx, maxp) whose 4-byte cmap declares 65,535
// encoding records.
Bytes FontWithHugeCmapCount() {
    const char* tags[] = {"cmap", "head", "hhea", "hmtx", "maxp"};
    const size_t tables = 5, dir = 12 + tables * 16;
    Bytes font(dir + tables * 16, 0);
    Put32(font, 0, 0x00010000);
    font[5] = tables;
    for (size_t i = 0; i < tables; ++i) {
        std::memcpy(&font[12 + i * 16], tags[i], 4);
        Put32(font, 12 + i * 16 + 8, uint32_t(dir + i * 16));
        Put32(font, 12 + i * 16 + 12, i == 0 ? 4 : 16);
    }
    font[dir + 2] = 0xFF; // cmap: version 0, 65,535 encoding records
    font[dir + 3] = 0xFF;
    return font;
}

Bytes PngOfSize(uint32_t width, uint32_t height) {
    platform::Image one{1, 1, {255, 0, 0, 255}};
    Bytes png = platform::EncodePng(one);
    Put32(png, 16, width); // IHDR's width and height, and the chunk's CRC over its type and data
    Put32(png, 20, height);
    Put32(png, 29, uint32_t(crc32(0, &png[12], 17)));
    return png;
}

// A FLAC file of silence, its last `tail` samples at half amplitude: a few kilobytes that
// decode to `frames` samples.
Bytes SilentFlac(sf_count_t frames, const std::string& path, sf_count_t tail = 0) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> zeros(1 << 16, 0);
    for (sf_count_t done = 0; done < frames - tail; done += sf_count_t(zeros.size()))
        sf_write_short(f, zeros.data(), std::min<sf_count_t>(sf_count_t(zeros.size()), frames - tail - done));
    const std::vector<short> loud(size_t(tail), 16384);
    sf_write_short(f, loud.data(), tail);
    sf_close(f);
    FILE* in = std::fopen(path.c_str(), "rb");
    Bytes out;
    for (int c; (c = std::fgetc(in)) != EOF;) out.push_back(uint8_t(c));
    std::fclose(in);
    return out;
}

struct HostileAsset : test::EngineTest {
    // Plays a clip too long to decode whole to its end (into a WAV file at 8 kHz, engine frames
    // of a second): it streams, and the last second, loud, is heard.
    bool PlaysThroughStreamed(const Bytes& data) {
        auto clip = platform::DecodeSoundClip(data);
        if (!clip->Streamed() || !clip->Samples().empty()) return false;
        const std::string wav = dir.Str() + "/long-out.wav";
        auto& mixer = engine->Service<platform::Mixer>();
        engine->Time().SetFrameDuration(1.0);
        auto* source = engine->GetScene().CreateObject("speaker")->AddComponent<platform::AudioSource>();
        source->SetClip(clip);
        mixer.OpenOutput(wav, 8000);
        source->Play();
        for (int frame = 0; frame < 1000 && source->IsPlaying(); ++frame) engine->Step();
        mixer.CloseOutput();
        SF_INFO info{};
        SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
        if (!f || info.frames < sf_count_t(clip->Length() * 8000)) return false;
        float end[2] = {};
        sf_seek(f, sf_count_t((clip->Length() - 0.5) * 8000), SEEK_SET); // half a second before the end
        sf_readf_float(f, end, 1);
        sf_close(f);
        return std::abs(end[0] - 0.5f) < 0.01f;
    }
};

TEST_F(HostileAsset, EachIsRefusedOrBoundedInTimeAndMemory) {
    const Bytes hdr = [] {
        std::string s = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 8\n\x02\x02\x00\x08\x85";
        return Bytes(s.begin(), s.end());
    }();
    const Bytes longFlac = SilentFlac(platform::asset_limits::kSoundSamples + 100000, dir.Str() + "/long.flac", 48000);
    struct Case {
        const char* name;
        std::function<bool()> job;
    };
    using platform::BundleError;
    using platform::ImageError;
    const Case cases[] = {
        {"font whose cmap declares 65,535 records",
         [] { return Refuses<BundleError>([] { platform::DecodeFont(FontWithHugeCmapCount()); }, "not a font"); }},
        {"truncated Radiance HDR image",
         [&] { return Refuses<ImageError>([&] { platform::DecodeImage(hdr.data(), hdr.size()); }, "not a PNG or JPEG"); }},
        {"PNG declaring 60,000 x 60,000 pixels", [] {
             Bytes png = PngOfSize(60000, 60000);
             return Refuses<ImageError>([&] { platform::DecodeImage(png.data(), png.size()); }, "past the limit");
         }},
        {"PNG of 8,192 x 8,192 pixels (past the pixel count)", [] {
             Bytes png = PngOfSize(8192, 8192);
             return Refuses<ImageError>([&] { platform::DecodeImage(png.data(), png.size()); }, "past the limit");
         }},
        {"FLAC of silence past the decoded length, played through", [&] { return PlaysThroughStreamed(longFlac); }},
        {"template of 100,001 objects", [] {
             nlohmann::json root = {{"root", {{"name", "Root"}, {"children", nlohmann::json::array()}}}};
             auto& children = root["root"]["children"];
             for (size_t i = 0; i < platform::asset_limits::kTemplateNodes; ++i) children.push_back({{"name", "n"}});
             return Refuses<BundleError>([&] { platform::ObjectTemplate t(std::move(root), nullptr, "t.bndl"); },
                                         "at most 100000 objects");
         }},
        {"text of 5,000,000 characters", [this] {
             platform::TextGenerator generator(engine->Service<platform::FontLibrary>());
             platform::TextGenerationSettings settings;
             settings.generationExtents = {400, 300};
             generator.Populate(std::string(5000000, 'x'), settings);
             return generator.Verts().size() <= (platform::kMaxLaidOutCharacters + 1) * 4;
         }},
        {"particles of a huge size", [] {
             platform::ParticleRenderer particles;
             particles.count = 100000;
             particles.size = 1e9f;
             platform::VertexList mesh;
             particles.BuildMesh(mesh);
             float widest = 0;
             for (const auto& v : mesh) widest = std::max(widest, std::abs(v.position.x));
             return mesh.size() <= 64 * 6 && widest <= platform::ParticleRenderer::kMaxParticleSize;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const ChildOutcome out = InChild(c.job);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-55s peak %6.1f MiB, %6.1f ms\n", c.name, out.peakKiB / 1024.0, ms);
        EXPECT_EQ(out.signal, 0) << "the child died of signal " << out.signal << (out.signal == SIGALRM ? " (a hang)" : "");
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_LT(out.peakKiB, 256 * 1024) << "peak memory";
    }
}

} // namespace
} // namespace velmor
