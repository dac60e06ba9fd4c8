#pragma once
// One player's view of a streamed clip's frames for the mixer: a window of the clip decoded as
// the player moves through it (forward reads decode on, a jump back or far ahead seeks), so a
// streamed clip costs one window per player.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/SoundStream.h"

namespace velmor::platform {

class ClipReader {
public:
    static constexpr int64_t kWindowFrames = 4096;

    // `clip` is streamed (SoundClip::Streamed).
    explicit ClipReader(std::shared_ptr<SoundClip> clip);
    const SoundClip& Clip() const { return *m_Clip; }
    // The clip's frame `at` (Channels() floats), or nullptr past the end of its data (data
    // that ends before the clip's declared length, or turns out damaged).
    const float* Frame(int64_t at) {
        if (at >= m_First && at < m_First + m_Count) return &m_Window[static_cast<size_t>((at - m_First) * m_Clip->Channels())];
        return Decode(at);
    }
    // Why the stream stopped early, once ("" otherwise).
    std::string TakeProblem() { return std::exchange(m_Problem, {}); }

private:
    const float* Decode(int64_t at);

    std::shared_ptr<SoundClip> m_Clip; // held: a bundle unloaded while the clip plays frees it later
    std::unique_ptr<SoundStream> m_Stream;
    std::vector<float> m_Window;
    int64_t m_First = 0, m_Count = 0; // the frames in the window
    int64_t m_Next = 0;               // the stream's position
    bool m_Ended = false;             // nothing more to decode from m_Next on
    std::string m_Problem;
};

} // namespace velmor::platform
