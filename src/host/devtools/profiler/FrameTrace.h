#pragma once
// The frame profiler: a trace in the Chrome trace-event JSON format (loads in Perfetto and
// chrome://tracing) with one slice per frame and, inside it, one per engine phase on the
// "frames" track, and the sampled Lua stacks as nested slices on the "Lua (sampled)" track;
// and, or instead, the Lua samples as folded stacks for flame graphs ("phase;outer;...;inner
// COUNT" lines). Events stream to the file as frames end, so a long run holds none of them.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/devtools/profiler/LuaSampler.h"
#include "platform/engine/FramePhases.h"

namespace velmor::devtools {

class FrameTrace : public platform::FramePhaseWatcher {
public:
    // Opens the files (an empty path: not wanted). Throws std::runtime_error naming the
    // path when one cannot be written: the run should not start.
    FrameTrace(const std::string& tracePath, const std::string& foldedPath);
    ~FrameTrace() override; // Finish()

    // Starts sampling the Lua state every `intervalMs` milliseconds.
    void SampleLua(lua_State* L, int intervalMs);
    // Stops sampling and completes the files (before the Lua state closes). Returns what
    // went wrong writing them (a full disk), or an empty text.
    std::string Finish();

    void BeginFrame(int64_t frame) override;
    void Enter(platform::FramePhase phase) override;
    void EndFrame() override;

private:
    using Clock = std::chrono::steady_clock;
    // Times are kept in nanoseconds since the start and written as microseconds.
    int64_t Nanos(Clock::time_point t) const { return std::chrono::duration_cast<std::chrono::nanoseconds>(t - m_Start).count(); }
    // A complete event; the name is given as a JSON string (quotes included).
    void Slice(int track, std::string_view quotedName, const char* category, int64_t begin, int64_t end, std::string_view args = "");
    void Flush();
    static const std::string& PhaseName(platform::FramePhase phase);
    void OnLuaSample(const std::vector<std::string>& stack, int samples);
    void CloseLuaFrames(size_t keep, int64_t at);

    Clock::time_point m_Start = Clock::now();
    std::FILE* m_Trace = nullptr;
    std::FILE* m_FoldedFile = nullptr;
    std::string m_TracePath, m_FoldedPath;
    std::string m_Pending; // events not yet written
    bool m_First = true;
    // The frame in progress.
    int64_t m_Frame = 0;
    int m_Depth = 0; // frames begun and not ended (a test's wait steps frames inside one)
    int64_t m_FrameBegin = 0, m_PhaseBegin = 0;
    platform::FramePhase m_Phase = platform::FramePhase::Wait;
    // The sampled Lua stack still open on its track: frame name and where it began.
    std::vector<std::pair<std::string, int64_t>> m_LuaOpen;
    int64_t m_LastSample = 0;
    int m_IntervalMs = 1;
    std::map<std::string, int64_t> m_Folded;
    std::unique_ptr<LuaSampler> m_Sampler;
};

} // namespace velmor::devtools
