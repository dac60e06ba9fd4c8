#pragma once
// A sound decoded a chunk at a time from its encoded bytes: Ogg Vorbis through libvorbisfile,
// WAV, FLAC, AIFF and the rest libsndfile reads. A clip too long to hold decoded is played
// from one of these, so its memory is its encoded bytes and one chunk.
#include <cstdint>
#include <memory>

#include "platform/io/Files.h"

namespace velmor::platform {

class SoundStream {
public:
    SoundStream() = default;
    SoundStream(const SoundStream&) = delete; // the decoders hold its address
    SoundStream& operator=(const SoundStream&) = delete;
    virtual ~SoundStream() = default;
    int Channels() const { return m_Channels; }
    int Frequency() const { return m_Frequency; }
    // The length the header declares, in frames (the data may hold fewer).
    int64_t DeclaredFrames() const { return m_DeclaredFrames; }
    // Decodes up to `frames` interleaved frames into `out` from the current position: the
    // frames decoded, 0 at the end. Throws BundleError on damaged data.
    virtual int64_t Read(float* out, int64_t frames) = 0;
    // Moves to a frame; false when the data cannot seek there.
    virtual bool Seek(int64_t frame) = 0;

protected:
    int m_Channels = 0, m_Frequency = 0;
    int64_t m_DeclaredFrames = 0;
};

// Opens the bytes (kept alive by the stream) after checking the header; throws BundleError
// saying why they are not a readable sound.
std::unique_ptr<SoundStream> OpenSoundStream(std::shared_ptr<const Bytes> data);

} // namespace velmor::platform
