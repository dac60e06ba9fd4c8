#pragma once
// The time each of the last frames spent in each engine phase, for the inspector's live
// plot. Main thread only.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>

#include <nlohmann/json.hpp>

#include "platform/engine/FramePhases.h"

namespace velmor::devtools {

class FrameTimings : public platform::FramePhaseWatcher {
public:
    explicit FrameTimings(size_t keep = 240) : m_Keep(keep) {}

    // {"phases": [names], "frames": [{"frame": N, "ms": [per phase], "total": ms}...]}.
    nlohmann::json Json() const;

    void BeginFrame(int64_t frame) override;
    void Enter(platform::FramePhase phase) override;
    void EndFrame() override;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kPhases = size_t(platform::FramePhase::Count);
    struct Frame {
        int64_t frame = 0;
        std::array<double, kPhases> ms{};
        double total = 0;
    };
    void Close(Clock::time_point now);

    size_t m_Keep;
    std::deque<Frame> m_Frames;
    Frame m_Current;
    int m_Depth = 0;
    platform::FramePhase m_Phase = platform::FramePhase::Wait;
    Clock::time_point m_FrameBegin, m_PhaseBegin;
};

} // namespace velmor::devtools
