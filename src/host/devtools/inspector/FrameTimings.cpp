/*
 * Splits the wall time of each frame among engine phases and keeps the latest frames for display.
 * Each phase change charges the time since the last mark to the phase being left, so the phases
 * add up to the frame's total. Calls must come as BeginFrame, Enter, EndFrame; nested frames are
 * counted by depth and their time goes to the outer frame's current phase.
 */
#include "host/devtools/inspector/FrameTimings.h"

namespace velmor::devtools {

namespace {
double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
} // namespace

void FrameTimings::BeginFrame(int64_t frame) {
    if (m_Depth++ > 0) return;
    m_Current = Frame{frame, {}, 0};
    m_FrameBegin = m_PhaseBegin = Clock::now();
    m_Phase = platform::FramePhase::Wait;
}

void FrameTimings::Close(Clock::time_point now) {
    // Added rather than assigned, since a phase can be entered several times in one frame.
    m_Current.ms[size_t(m_Phase)] += Ms(now - m_PhaseBegin);
    m_PhaseBegin = now;
}

void FrameTimings::Enter(platform::FramePhase phase) {
    if (m_Depth != 1 || phase == m_Phase) return;
    Close(Clock::now());
    m_Phase = phase;
}

void FrameTimings::EndFrame() {
    if (--m_Depth > 0) return;
    const auto now = Clock::now();
    Close(now);
    m_Current.total = Ms(now - m_FrameBegin);
    m_Frames.push_back(m_Current);
    if (m_Frames.size() > m_Keep) m_Frames.pop_front();
}

nlohmann::json FrameTimings::Json() const {
    auto phases = nlohmann::json::array();
    for (size_t i = 0; i < kPhases; ++i) phases.push_back(platform::FramePhaseName(platform::FramePhase(i)));
    auto frames = nlohmann::json::array();
    for (const auto& f : m_Frames) frames.push_back({{"frame", f.frame}, {"ms", f.ms}, {"total", f.total}});
    return {{"phases", std::move(phases)}, {"frames", std::move(frames)}};
}

} // namespace velmor::devtools
