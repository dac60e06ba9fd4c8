#include "platform/assets/Decoders.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>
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

// Ogg Vorbis through libvorbisfile, which is built for hostile streams (stb_vorbis writes
// past a comment it allocated when the comment's declared length wraps around). It reads from
// memory through callbacks over the same MemoryFile as libsndfile's.
size_t OggRead(void* ptr, size_t size, size_t count, void* user) {
    return size ? static_cast<size_t>(Read(ptr, static_cast<sf_count_t>(size * count), user)) / size : 0;
}
int OggSeek(void* user, ogg_int64_t offset, int whence) {
    Seek(static_cast<sf_count_t>(offset), whence, user);
    return 0;
}
long OggTell(void* user) { return static_cast<long>(static_cast<MemoryFile*>(user)->pos); }

std::shared_ptr<SoundClip> DecodeVorbis(const Bytes& data) {
    MemoryFile file{&data};
    OggVorbis_File vf;
    const ov_callbacks callbacks{OggRead, OggSeek, nullptr, OggTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        throw BundleError("not a readable sound: damaged Ogg Vorbis data");
    struct Close {
        OggVorbis_File* f;
        ~Close() { ov_clear(f); }
    } close{&vf};
    const vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels <= 0 || info->rate <= 0) throw BundleError("not a readable sound: bad format");
    const ogg_int64_t declared = ov_pcm_total(&vf, -1);
    if (declared > asset_limits::kSoundSamples / info->channels) throw TooLongSound();
    std::vector<float> samples;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&vf, &pcm, 4096, &section);
        if (frames == 0) break;
        if (frames == OV_HOLE) continue; // a gap in the stream: decoding goes on after it
        if (frames < 0) throw BundleError("damaged sound: bad Ogg Vorbis data");
        const vorbis_info* now = ov_info(&vf, section);
        if (!now || now->channels != info->channels) throw BundleError("damaged sound: the channel count changes");
        if (int64_t(samples.size()) + int64_t(frames) * info->channels > asset_limits::kSoundSamples) throw TooLongSound();
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < info->channels; ++c) samples.push_back(pcm[c][i]);
    }
    return std::make_shared<SoundClip>(info->channels, static_cast<int>(info->rate), std::move(samples));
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
