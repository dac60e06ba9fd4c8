/*
 * Records frame phases and sampled Lua stacks as a JSON trace of timed slices, and sample counts
 * as folded stacks; either output is off when its path is empty. BeginFrame, Enter and EndFrame
 * cut a frame into phases, while the sampler's callback opens and closes Lua frames on a second
 * track. Both go through Slice, which formats into a pending buffer that Flush writes out. Finish
 * stops the sampler, ends what is open and closes the files, and the destructor calls it too.
 */
#include "host/devtools/profiler/FrameTrace.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <array>
#include <stdexcept>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velmor::devtools {

namespace {
// These must equal the tid values in the metadata the constructor writes, which name the two
// tracks.
constexpr int kFramesTrack = 1;
constexpr int kLuaTrack = 2;

std::FILE* OpenForWriting(const std::string& path, const char* what) {
    // A null file means this output is not wanted; the other methods test for it. A path that
    // cannot be opened throws instead.
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error(fmt::format("cannot write the {} '{}': {}", what, path, std::strerror(errno)));
    return f;
}

std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }
} // namespace

FrameTrace::FrameTrace(const std::string& tracePath, const std::string& foldedPath)
    : m_Trace(OpenForWriting(tracePath, "profile trace")), m_TracePath(tracePath), m_FoldedPath(foldedPath) {
    try {
        m_FoldedFile = OpenForWriting(foldedPath, "folded stacks");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the trace file opened before has
        // to be closed here.
        if (m_Trace) std::fclose(m_Trace);
        throw;
    }
    if (!m_Trace) return;
    std::fputs("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n", m_Trace);
    // The last of these events ends without a comma; Slice puts the separator in front of what it
    // adds. The third literal needs its own delimiter because "Lua (sampled)" contains a
    // parenthesis followed by a quote.
    std::fputs(R"({"ph":"M","pid":1,"name":"process_name","args":{"name":"velmor-player"}},)" "\n"
               R"({"ph":"M","pid":1,"tid":1,"name":"thread_name","args":{"name":"frames"}},)" "\n"
               R"J({"ph":"M","pid":1,"tid":2,"name":"thread_name","args":{"name":"Lua (sampled)"}})J",
               m_Trace);
    m_First = false;
}

FrameTrace::~FrameTrace() { Finish(); }

void FrameTrace::SampleLua(lua_State* L, int intervalMs) {
    // Set before the sampler exists, as OnLuaSample works out its times from it.
    m_IntervalMs = intervalMs;
    m_Sampler = std::make_unique<LuaSampler>(L, intervalMs, [this](const std::vector<std::string>& stack, int samples) {
        OnLuaSample(stack, samples);
    });
}

void FrameTrace::Slice(int track, std::string_view quotedName, const char* category, int64_t begin, int64_t end,
                       std::string_view args) {
    if (!m_Trace) return;
    // The name and `args` must already be JSON text, since they go in unescaped; `category` gets
    // its quotes here. Times come in nanoseconds and are written in microseconds with three
    // decimals: begin 1234567 and end 1236067 give ts 1234.567 and dur 1.500.
    fmt::format_to(std::back_inserter(m_Pending), FMT_COMPILE("{}{{\"ph\":\"X\",\"pid\":1,\"tid\":{},\"cat\":\"{}\",\"name\":{},\"ts\":{}.{:03},\"dur\":{}.{:03}{}{}}}"),
                   m_First ? "" : ",\n", track, category, quotedName, begin / 1000, begin % 1000, (end - begin) / 1000, (end - begin) % 1000, args.empty() ? "" : ",\"args\":", args);
    m_First = false;
    // Written a block at a time.
    if (m_Pending.size() > 1 << 16) Flush();
}

void FrameTrace::Flush() {
    if (m_Trace && !m_Pending.empty()) std::fwrite(m_Pending.data(), 1, m_Pending.size(), m_Trace);
    m_Pending.clear();
}

const std::string& FrameTrace::PhaseName(platform::FramePhase phase) {
    // The quoted names are built once, on first use, so a phase change does not escape its name
    // again. `phase` must be below Count, as it indexes the array directly.
    static const auto names = [] {
        std::array<std::string, size_t(platform::FramePhase::Count)> quoted;
        for (size_t i = 0; i < quoted.size(); ++i) quoted[i] = Quoted(platform::FramePhaseName(platform::FramePhase(i)));
        return quoted;
    }();
    return names[size_t(phase)];
}

void FrameTrace::BeginFrame(int64_t frame) {
    // Nested frames only raise the depth; the outermost one is recorded, under its own number.
    // Calls must pair with EndFrame.
    if (m_Depth++ > 0) return;
    m_Frame = frame;
    m_FrameBegin = m_PhaseBegin = Nanos(Clock::now());
    m_Phase = platform::FramePhase::Wait;
}

void FrameTrace::Enter(platform::FramePhase phase) {
    // Ignored outside a frame and inside a nested one. Entering the current phase again does not
    // split its slice.
    if (m_Depth != 1 || phase == m_Phase) return;
    const int64_t now = Nanos(Clock::now());
    Slice(kFramesTrack, PhaseName(m_Phase), "phase", m_PhaseBegin, now);
    m_Phase = phase;
    // The same instant ends one slice and begins the next, so the phases cover the frame without
    // gaps or overlaps.
    m_PhaseBegin = now;
}

void FrameTrace::EndFrame() {
    if (--m_Depth > 0) return;
    const int64_t now = Nanos(Clock::now());
    Slice(kFramesTrack, PhaseName(m_Phase), "phase", m_PhaseBegin, now);
    const std::string frame = std::to_string(m_Frame);
    // The whole frame is written after its phases although it began first; trace viewers place
    // slices by their times, not by their order in the file.
    Slice(kFramesTrack, "\"frame " + frame + "\"", "frame", m_FrameBegin, now, "{\"frame\":" + frame + "}");
}

// Ends the innermost frames first, until the `keep` outermost are left.
void FrameTrace::CloseLuaFrames(size_t keep, int64_t at) {
    while (m_LuaOpen.size() > keep) {
        Slice(kLuaTrack, Quoted(m_LuaOpen.back().first), "lua", m_LuaOpen.back().second, at);
        m_LuaOpen.pop_back();
    }
}

void FrameTrace::OnLuaSample(const std::vector<std::string>& stack, int samples) {
    const int64_t now = Nanos(Clock::now());
    // A sample stands for the interval before it; after a pause in Lua (more than a few
    // intervals without a sample) the open frames end where the last sample's interval did.
    const int64_t interval = 1000000LL * m_IntervalMs;
    // With a 5 ms interval, a last sample at 100 ms and the next at 120 ms, the 20 ms gap exceeds
    // 15, so the open frames end at 105 ms.
    if (!m_LuaOpen.empty() && now - m_LastSample > 3 * interval) CloseLuaFrames(0, m_LastSample + interval);
    // With nothing open, new frames reach back over the time the samples stand for: 2 samples of 5
    // ms begin 10 ms ago. Otherwise they begin now, where the frames they replace end.
    const int64_t begin = m_LuaOpen.empty() ? now - interval * samples : now;
    size_t same = 0;
    while (same < m_LuaOpen.size() && same < stack.size() && m_LuaOpen[same].first == stack[same]) ++same;
    // Frames shared with the previous sample from the outermost inwards stay open as one long
    // slice. With main, update, move open and a new stack of main, draw, `same` is 1: move and
    // update end, and draw begins.
    CloseLuaFrames(same, now);
    for (size_t i = same; i < stack.size(); ++i) m_LuaOpen.emplace_back(stack[i], begin);
    m_LastSample = now;
    if (m_FoldedFile) {
        // The phase becomes the root of the folded stack, so the same Lua function is counted
        // separately for each phase it ran in.
        std::string key = m_Depth > 0 ? platform::FramePhaseName(m_Phase) : "outside frames";
        for (const auto& frame : stack) key += ";" + frame;
        m_Folded[key] += samples;
    }
}

std::string FrameTrace::Finish() {
    // The sampler goes first: its callback uses this object, and no sample may arrive while the
    // files are being ended.
    m_Sampler.reset();
    std::string problems;
    auto close = [&](std::FILE*& f, const std::string& path) {
        // Asked before fclose, after which the stream may no longer be used. This also catches
        // writes that failed earlier.
        const bool failed = std::ferror(f) != 0;
        if (std::fclose(f) != 0 || failed)
            problems += fmt::format("{}cannot write '{}': {}", problems.empty() ? "" : "; ", path, std::strerror(errno));
        // The null pointer makes a second Finish, such as the destructor's after an explicit call,
        // skip this file. The destructor discards the returned text, so whoever wants the problems
        // must call Finish.
        f = nullptr;
    };
    if (m_Trace) {
        // Frames still open end one interval after the last sample, not at the time of this call.
        // They must be closed and flushed before the closing bracket of the event list is written.
        CloseLuaFrames(0, m_LuaOpen.empty() ? 0 : m_LastSample + 1000000LL * m_IntervalMs);
        Flush();
        std::fputs("\n]}\n", m_Trace);
        close(m_Trace, m_TracePath);
    }
    if (m_FoldedFile) {
        for (const auto& [stack, count] : m_Folded) fmt::print(m_FoldedFile, "{} {}\n", stack, count);
        close(m_FoldedFile, m_FoldedPath);
    }
    return problems;
}

} // namespace velmor::devtools
