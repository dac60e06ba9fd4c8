#pragma once
// Sound files for tests, through libsndfile: reading what the mixer wrote, and making the
// test sounds (WAV bytes from samples). Include only from programs that link libsndfile.
#include <sndfile.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::test {

struct WavData {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
    int64_t Frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
    float At(int64_t frame, int channel = 0) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
};

inline WavData ReadWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    WavData w;
    w.channels = info.channels;
    w.rate = info.samplerate;
    w.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

// A 16-bit WAV file of the samples (interleaved), as bytes.
inline std::vector<uint8_t> WavBytes(const std::string& scratchPath, int channels, int rate, const std::vector<float>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(scratchPath.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + scratchPath + ": " + sf_strerror(nullptr));
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
    std::ifstream in(scratchPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A test signal whose every sample differs from its neighbours, so a shifted or skipped
// sample shows: values in -0.5..0.5.
inline std::vector<float> Signal(int64_t frames, int seed = 1) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<float>((i * 37 + seed * 11) % 101) / 101.0f - 0.5f;
    return out;
}

// 16-bit quantisation, with room for one rounding step either way.
constexpr float kPcmTolerance = 2.0f / 32768.0f;

} // namespace velmor::test
