/*
 * Wraps one libsndfile handle for writing a WAV file. The handle is open from a successful
 * constructor until Close, and a null handle marks the closed state.
 */
#include "platform/audio/SoundFileWriter.h"

#include <sndfile.h>

#include <stdexcept>

namespace velmor::platform {

SoundFileWriter::SoundFileWriter(const std::string& path, int channels, int sampleRate) : m_Path(path) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    m_File = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open, so the reason is asked for with null.
    if (!m_File) throw std::runtime_error("cannot write the sound file " + path + ": " + sf_strerror(nullptr));
    sf_command(m_File, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundFileWriter::~SoundFileWriter() { Close(); }

void SoundFileWriter::Write(const float* frames, int64_t frameCount) {
    if (!m_File || frameCount <= 0) return;
    if (sf_writef_float(m_File, frames, frameCount) != frameCount)
        throw std::runtime_error("cannot write the sound file " + m_Path + ": " + sf_strerror(m_File));
}

// Clearing the handle lets the destructor follow an explicit Close without closing twice.
void SoundFileWriter::Close() {
    if (m_File) sf_close(m_File);
    m_File = nullptr;
}

} // namespace velmor::platform
