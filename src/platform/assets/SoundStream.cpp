/*
 * Decodes a sound held in memory into interleaved float frames, through one of two libraries
 * chosen from its first four bytes. Both decoders read their bytes through callbacks on a
 * MemoryFile, the stream's own member, whose address the library keeps for as long as the stream
 * lives. A constructor opens the data, checks the header and fills in the channels, rate and
 * declared length, or throws BundleError. After that, Read and Seek share the library's position,
 * so each Read goes on where the last call left off.
 */
#include "platform/assets/SoundStream.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/assets/AssetKind.h"

namespace velmor::platform {

namespace {

// Bytes in memory read as a file by both libraries' callbacks.
struct MemoryFile {
    std::shared_ptr<const Bytes> data;
    int64_t pos = 0;

    int64_t Size() const { return static_cast<int64_t>(data->size()); }
    int64_t SeekTo(int64_t offset, int whence) {
        const int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? pos + offset : Size() + offset;
        // Keeps pos within 0..Size(), which ReadInto relies on when it adds pos to the data
        // pointer. In 100 bytes, a seek to 110 lands on 100 and the next read gives 0 bytes.
        pos = std::clamp<int64_t>(to, 0, Size());
        return pos;
    }
    int64_t ReadInto(void* out, int64_t count) {
        const int64_t n = std::max<int64_t>(0, std::min(count, Size() - pos));
        if (n > 0) std::memcpy(out, data->data() + pos, static_cast<size_t>(n));
        pos += n;
        return n;
    }
};

MemoryFile& FileOf(void* user) { return *static_cast<MemoryFile*>(user); }

// Ogg Vorbis through libvorbisfile, which is built for hostile streams (stb_vorbis writes past
// a comment it allocated when the comment's declared length wraps around).
class VorbisStream : public SoundStream {
public:
    explicit VorbisStream(std::shared_ptr<const Bytes> data) : m_File{std::move(data)} {
        const ov_callbacks callbacks{
            [](void* ptr, size_t size, size_t count, void* user) -> size_t {
                // As with fread, the result counts whole items, not bytes; a zero size would
                // otherwise divide by zero.
                return size ? static_cast<size_t>(FileOf(user).ReadInto(ptr, static_cast<int64_t>(size * count))) / size : 0;
            },
            [](void* user, ogg_int64_t offset, int whence) -> int {
                // SeekTo returns the new position, but libvorbisfile expects fseek's result, where
                // 0 means success.
                FileOf(user).SeekTo(offset, whence);
                return 0;
            },
            nullptr, [](void* user) -> long { return static_cast<long>(FileOf(user).pos); }};
        if (ov_open_callbacks(&m_File, &m_Vorbis, nullptr, 0, callbacks) != 0)
            throw BundleError("not a readable sound: damaged Ogg Vorbis data");
        const vorbis_info* info = ov_info(&m_Vorbis, -1);
        if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > INT32_MAX) {
            // The destructor does not run when a constructor throws, so the opened decoder is
            // released here.
            ov_clear(&m_Vorbis);
            throw BundleError("not a readable sound: bad format");
        }
        m_Channels = info->channels;
        m_Frequency = static_cast<int>(info->rate);
        // The total is a negative error code when the length cannot be told; that becomes 0.
        m_DeclaredFrames = std::max<int64_t>(0, ov_pcm_total(&m_Vorbis, -1));
    }
    ~VorbisStream() override { ov_clear(&m_Vorbis); }

    int64_t Read(float* out, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            // The library may return fewer frames than asked, hence the loop; the cap also keeps
            // the 64-bit remainder within an int.
            const long got = ov_read_float(&m_Vorbis, &pcm, static_cast<int>(std::min<int64_t>(frames - done, 4096)), &section);
            if (got == 0) break;
            if (got == OV_HOLE) continue; // a gap in the stream: decoding goes on after it
            if (got < 0) throw BundleError("damaged sound: bad Ogg Vorbis data");
            // A chained Ogg stream can change format between sections, while `out` is laid out for
            // m_Channels throughout.
            const vorbis_info* now = ov_info(&m_Vorbis, section);
            if (!now || now->channels != m_Channels) throw BundleError("damaged sound: the channel count changes");
            // The decoder gives one array per channel. In stereo with 100 frames done, pcm[1][2]
            // goes to out[(100 + 2) * 2 + 1], which is out[205].
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < m_Channels; ++c) out[(done + i) * m_Channels + c] = pcm[c][i];
            done += got;
        }
        return done;
    }

    bool Seek(int64_t frame) override { return ov_pcm_seek(&m_Vorbis, frame) == 0; }

private:
    // The library holds a pointer to this member, and through it the encoded bytes stay alive.
    MemoryFile m_File;
    OggVorbis_File m_Vorbis{};
};

// WAV, FLAC, AIFF and the other formats of libsndfile.
class SndfileStream : public SoundStream {
public:
    explicit SndfileStream(std::shared_ptr<const Bytes> data) : m_File{std::move(data)} {
        // The table needs a write callback too, though the sound is opened for reading only.
        SF_VIRTUAL_IO io{[](void* user) -> sf_count_t { return FileOf(user).Size(); },
                         [](sf_count_t offset, int whence, void* user) -> sf_count_t { return FileOf(user).SeekTo(offset, whence); },
                         [](void* ptr, sf_count_t count, void* user) -> sf_count_t { return FileOf(user).ReadInto(ptr, count); },
                         [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
                         [](void* user) -> sf_count_t { return FileOf(user).pos; }};
        SF_INFO info{};
        m_Sound = sf_open_virtual(&io, SFM_READ, &info, &m_File);
        // With no handle to ask, a null one gives the reason for the failed open.
        if (!m_Sound) throw BundleError(std::string("not a readable sound: ") + sf_strerror(nullptr));
        if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
            sf_close(m_Sound);
            throw BundleError("not a readable sound: bad format");
        }
        m_Channels = info.channels;
        m_Frequency = info.samplerate;
        m_DeclaredFrames = info.frames;
    }
    ~SndfileStream() override { sf_close(m_Sound); }

    int64_t Read(float* out, int64_t frames) override {
        const sf_count_t got = sf_readf_float(m_Sound, out, frames);
        // A short count can mean the end or an error, so the error state is asked before the count
        // is believed.
        if (sf_error(m_Sound)) throw BundleError(std::string("damaged sound: ") + sf_strerror(m_Sound));
        return std::max<sf_count_t>(0, got);
    }

    // sf_seek returns the frame it reached, or -1 when it fails.
    bool Seek(int64_t frame) override { return sf_seek(m_Sound, frame, SEEK_SET) == frame; }

private:
    MemoryFile m_File;
    SNDFILE* m_Sound = nullptr;
};

} // namespace

std::unique_ptr<SoundStream> OpenSoundStream(std::shared_ptr<const Bytes> data) {
    // The size is tested first so that memcmp stays inside data shorter than four bytes.
    if (data->size() >= 4 && std::memcmp(data->data(), "OggS", 4) == 0) return std::make_unique<VorbisStream>(std::move(data));
    return std::make_unique<SndfileStream>(std::move(data));
}

} // namespace velmor::platform
