/*
 * Keeps the counters of the current phase and prints them at most once an interval. The time of
 * the last line starts at construction and carries over Begin, so a new phase does not restart the
 * wait.
 */
#include "Progress.h"

namespace velmor::bundletool {

Progress::Progress(bool on, double everySeconds, std::FILE* out)
    : m_On(on), m_Every(everySeconds), m_Out(out), m_Last(std::chrono::steady_clock::now()) {}

void Progress::Begin(std::string phase, uint64_t count, uint64_t bytes, std::string unit) {
    m_Phase = std::move(phase);
    m_Unit = std::move(unit);
    m_Assets = count;
    m_Bytes = bytes;
    m_AssetsDone = m_BytesDone = 0;
}

void Progress::Advance(uint64_t bytes, bool assetDone) {
    m_BytesDone += bytes;
    m_AssetsDone += assetDone;
    // With an interval of 0 the time test below holds nothing back, so calls in the middle of an
    // asset stop here.
    if (!m_On || (m_Every.count() <= 0 && !assetDone)) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_Last < m_Every) return;
    m_Last = now;
    Print();
}

void Progress::Print() {
    std::fprintf(m_Out, "velmor-bundle: %s %llu/%llu %s, %.1f/%.1f MB\n", m_Phase.c_str(),
                 static_cast<unsigned long long>(m_AssetsDone), static_cast<unsigned long long>(m_Assets), m_Unit.c_str(),
                 m_BytesDone / 1e6,
                 m_Bytes / 1e6);
    // Shows the line at once even when m_Out is a buffered file.
    std::fflush(m_Out);
}

} // namespace velmor::bundletool
