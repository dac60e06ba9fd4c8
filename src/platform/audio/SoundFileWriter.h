#pragma once
// A WAV file written through libsndfile: 16-bit PCM, interleaved float frames in, samples
// beyond -1..1 clipped rather than wrapped.
#include <cstdint>
#include <string>

struct sf_private_tag;

namespace velmor::platform {

class SoundFileWriter {
public:
    // Throws std::runtime_error naming the file and libsndfile's reason.
    SoundFileWriter(const std::string& path, int channels, int sampleRate);
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    void Write(const float* frames, int64_t frameCount);
    // Finishes the header; later writes are ignored.
    void Close();

private:
    sf_private_tag* m_File = nullptr;
    std::string m_Path;
};

} // namespace velmor::platform
