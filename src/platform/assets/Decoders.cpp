/*
 * Turns the bytes of sound and font files into SoundClip and Font objects, and throws BundleError
 * when a decoder or a check refuses them. Sounds that start with "OggS" go to stb_vorbis, the
 * others to libsndfile, which reads from memory through the MemoryFile callbacks; both routes
 * gather interleaved float samples chunk by chunk. Fonts are kept as raw bytes: here only the
 * table directory is checked and a trial initialisation made.
 */
#include "platform/assets/Decoders.h"

#include <sndfile.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <stb_truetype.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace velmor::platform {

namespace {

// Borrows the bytes, which must live until sf_close. Seek and Read both keep `pos` within 0 and
// the size.
struct MemoryFile {
    const Bytes* data;
    sf_count_t pos = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data->size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(f->data->size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->pos + offset : size + offset;
    // With 100 bytes, a seek to 150 lands on 100, where the next Read returns 0.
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
// Only fills the callback table; the sound is opened with SFM_READ.
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

} // namespace

namespace {
// OGG/Vorbis through stb_vorbis: libsndfile's Vorbis reader leaks on damaged headers.
// stb_vorbis allocates from a buffer that we own (it too leaks on some damaged input
// when left to malloc); a buffer too small for the stream is retried larger.
std::shared_ptr<SoundClip> DecodeVorbis(const Bytes& data) {
    if (data.size() > static_cast<size_t>(INT32_MAX)) throw BundleError("not a readable sound: too large");
    int error = 0;
    stb_vorbis* v = nullptr;
    std::vector<char> arena;
    // Tries 256 KiB, 1 MiB, 4 MiB and 16 MiB, going on only after an out-of-memory error, since a
    // larger buffer cures no other. The decoder lives inside `arena`, so the buffer must stay
    // untouched until the stream is closed.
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
    // The 4096 counts floats, while the result counts frames per channel: a stereo read yields at
    // most 2048 frames, which are 4096 floats.
    while ((frames = stb_vorbis_get_samples_float_interleaved(v, info.channels, chunk, 4096)) > 0)
        samples.insert(samples.end(), chunk, chunk + static_cast<size_t>(frames) * info.channels);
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
    std::vector<float> samples;
    float chunk[4096];
    sf_count_t got;
    // libsndfile wants a count that is a multiple of the channels. For 6 channels, 4096 / 6 is
    // 682, so each read asks for 4092 floats.
    const sf_count_t perRead = (4096 / info.channels) * info.channels;
    while ((got = sf_read_float(snd, chunk, perRead)) > 0) samples.insert(samples.end(), chunk, chunk + got);
    int err = sf_error(snd);
    // The text is copied while the handle is still open, because sf_close ends it.
    std::string reason = err ? sf_strerror(snd) : "";
    sf_close(snd);
    if (err) throw BundleError("damaged sound: " + reason);
    // Drops an incomplete last frame: 7 stereo samples become 6.
    samples.resize(samples.size() - samples.size() % info.channels);
    return std::make_shared<SoundClip>(info.channels, info.samplerate, std::move(samples));
}

namespace {
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// stb_truetype trusts the table directory; check that every table lies inside the data.
bool TablesInside(const Bytes& d) {
    // The header takes 12 bytes, with the table count in bytes 4 and 5, and each table record 16.
    // For 10 tables the directory ends at byte 172, which must lie inside the data before a record
    // is read.
    if (d.size() < 12) return false;
    size_t tables = size_t(d[4]) << 8 | d[5];
    if (12 + tables * 16 > d.size()) return false;
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* rec = d.data() + 12 + i * 16;
        // Held in 64 bits so that the sum of two 32-bit values cannot wrap round and pass the
        // check.
        uint64_t offset = Be32(rec + 8), length = Be32(rec + 12);
        if (offset + length > d.size()) return false;
    }
    return true;
}
} // namespace

std::shared_ptr<Font> DecodeFont(Bytes data) {
    if (!TablesInside(data)) throw BundleError("not a font: no TrueType or OpenType tables");
    int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    // Serves only for the trial and points into `data`, so it is not kept when the bytes move into
    // the Font.
    stbtt_fontinfo info;
    if (offset < 0 || static_cast<size_t>(offset) >= data.size() || !stbtt_InitFont(&info, data.data(), offset))
        throw BundleError("not a font: no TrueType or OpenType tables");
    return std::make_shared<Font>(std::move(data));
}

} // namespace velmor::platform
