/*
 * Serves single frames of a streamed clip from a window that moves along with the decoder.
 * Failures do not reach the caller as exceptions: they end the stream and leave a message for
 * TakeProblem.
 */
#include "platform/audio/ClipReader.h"

namespace velmor::platform {

namespace {
// Ahead of the stream by more than this, a jump seeks rather than decodes its way there.
constexpr int64_t kDecodeOnLimit = 16 * ClipReader::kWindowFrames;
} // namespace

ClipReader::ClipReader(std::shared_ptr<SoundClip> clip) : m_Clip(std::move(clip)) {
    try {
        m_Stream = m_Clip->OpenStream();
    } catch (const BundleError& e) {
        m_Problem = e.what();
    }
    if (m_Stream) m_Window.resize(static_cast<size_t>(kWindowFrames * m_Clip->Channels()));
    else m_Ended = true;
}

const float* ClipReader::Decode(int64_t at) {
    // The end holds only from m_Next on; an earlier frame can still be reached by seeking, as when
    // a clip loops.
    if (at < 0 || !m_Stream || (m_Ended && at >= m_Next)) return nullptr;
    try {
        if (at < m_Next || at - m_Next > kDecodeOnLimit) {
            m_Count = 0;
            m_Ended = !m_Stream->Seek(at);
            if (m_Ended) {
                m_Problem = "cannot seek to frame " + std::to_string(at);
                return nullptr;
            }
            m_Next = at;
        }
        while (!m_Ended) {
            m_First = m_Next;
            m_Count = m_Stream->Read(m_Window.data(), kWindowFrames);
            m_Next += m_Count;
            m_Ended = m_Count == 0;
            // With a stereo window starting at frame 4096, frame 5000 is at index (5000 - 4096) *
            // 2 = 1808.
            if (at < m_Next) return &m_Window[static_cast<size_t>((at - m_First) * m_Clip->Channels())];
        }
    } catch (const BundleError& e) {
        m_Problem = e.what();
        m_Ended = true;
        m_Count = 0;
    }
    return nullptr;
}

} // namespace velmor::platform
