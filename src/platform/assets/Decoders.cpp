#include "platform/assets/Decoders.h"

#include <sndfile.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/assets/AssetLimits.h"

namespace velmor::platform {

namespace {

struct MemoryFile {
    const Bytes* data;
    sf_count_t pos = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data->size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(f->data->size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->pos + offset : size + offset;
    f->pos = std::clamp<sf_count_t>(to, 0, size);
    return f->pos;
}
sf_count_t Read(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(f->data->size());
    sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->pos));
    if (n > 0) std::memcpy(ptr, f->data->data() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

} // namespace

namespace {
BundleError TooLongSound() {
    return BundleError("sound too long: more than " + std::to_string(asset_limits::kSoundSamples) +
                       " samples decoded (stream it from a file instead)");
}

// OGG/Vorbis through stb_vorbis: libsndfile's Vorbis reader leaks on damaged headers.
// stb_vorbis allocates from a buffer that we own (it too leaks on some damaged input
// when left to malloc); a buffer too small for the stream is retried larger.
std::shared_ptr<SoundClip> DecodeVorbis(const Bytes& data) {
    if (data.size() > static_cast<size_t>(INT32_MAX)) throw BundleError("not a readable sound: too large");
    int error = 0;
    stb_vorbis* v = nullptr;
    std::vector<char> arena;
    for (size_t size = 256 << 10; size <= (16u << 20) && !v; size *= 4) {
        arena.assign(size, 0);
        stb_vorbis_alloc alloc{arena.data(), static_cast<int>(arena.size())};
        v = stb_vorbis_open_memory(data.data(), static_cast<int>(data.size()), &error, &alloc);
        if (!v && error != VORBIS_outofmem) break;
    }
    if (!v) throw BundleError("not a readable sound: damaged Ogg Vorbis data (error " + std::to_string(error) + ")");
    stb_vorbis_info info = stb_vorbis_get_info(v);
    if (info.channels <= 0 || info.sample_rate == 0) {
        stb_vorbis_close(v);
        throw BundleError("not a readable sound: bad format");
    }
    std::vector<float> samples;
    float chunk[4096];
    int frames;
    while ((frames = stb_vorbis_get_samples_float_interleaved(v, info.channels, chunk, 4096)) > 0) {
        if (int64_t(samples.size()) + int64_t(frames) * info.channels > asset_limits::kSoundSamples) {
            stb_vorbis_close(v);
            throw TooLongSound();
        }
        samples.insert(samples.end(), chunk, chunk + static_cast<size_t>(frames) * info.channels);
    }
    stb_vorbis_close(v);
    return std::make_shared<SoundClip>(info.channels, static_cast<int>(info.sample_rate), std::move(samples));
}
} // namespace

std::shared_ptr<SoundClip> DecodeSoundClip(const Bytes& data) {
    if (data.size() >= 4 && std::memcmp(data.data(), "OggS", 4) == 0) return DecodeVorbis(data);
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    MemoryFile file{&data};
    SF_INFO info{};
    SNDFILE* snd = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!snd) throw BundleError(std::string("not a readable sound: ") + sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(snd);
        throw BundleError("not a readable sound: bad format");
    }
    // The declared length first; a header that lies is caught while reading.
    if (info.frames > asset_limits::kSoundSamples / info.channels) {
        sf_close(snd);
        throw TooLongSound();
    }
    std::vector<float> samples;
    float chunk[4096];
    sf_count_t got;
    const sf_count_t perRead = (4096 / info.channels) * info.channels;
    while ((got = sf_read_float(snd, chunk, perRead)) > 0) {
        if (int64_t(samples.size()) + got > asset_limits::kSoundSamples) {
            sf_close(snd);
            throw TooLongSound();
        }
        samples.insert(samples.end(), chunk, chunk + got);
    }
    int err = sf_error(snd);
    std::string reason = err ? sf_strerror(snd) : "";
    sf_close(snd);
    if (err) throw BundleError("damaged sound: " + reason);
    samples.resize(samples.size() - samples.size() % info.channels);
    return std::make_shared<SoundClip>(info.channels, info.samplerate, std::move(samples));
}

std::shared_ptr<Font> DecodeFont(Bytes data) {
    // FreeType checks every table it reads (it is fuzzed continuously against hostile fonts);
    // a font it opens here is one the text renderer can open too.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw BundleError("cannot check the font: FreeType did not start");
    FT_Face face = nullptr;
    const FT_Error error = data.empty() ? FT_Err_Invalid_Argument
                                        : FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face);
    const bool usable = error == 0 && face->num_glyphs > 0 && (face->face_flags & FT_FACE_FLAG_SCALABLE);
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!usable) throw BundleError("not a font: no TrueType or OpenType tables");
    return std::make_shared<Font>(std::move(data));
}

} // namespace velmor::platform
