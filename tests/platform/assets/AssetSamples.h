#pragma once
// Sample asset data made by the tests themselves: PNG, WAV and OGG sounds, a font.
#include <sndfile.h>

#include <cmath>
#include <string>

#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"
#include "support/TempDir.h"

namespace velmor::test {

inline platform::Bytes SamplePng(int w = 8, int h = 4) {
    platform::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = &img.rgba[size_t(i) * 4];
        p[0] = uint8_t(i), p[1] = uint8_t(255 - i), p[2] = 7, p[3] = 255;
    }
    return platform::EncodePng(img);
}

// A sine tone of `frames` frames at `rate` Hz; `format` e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16.
inline platform::Bytes SampleSound(int format, int frames, int rate = 8000, int channels = 1) {
    TempDir dir;
    std::string path = dir.Str() + "/tone";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(std::string("cannot write sample sound: ") + sf_strerror(nullptr));
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(float(i) * 0.05f);
    sf_writef_float(f, samples.data(), frames);
    sf_close(f);
    return platform::files::ReadBytes(path);
}

inline platform::Bytes SampleFont() {
    return platform::files::ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

} // namespace velmor::test
