#pragma once
// What a swarm run found: one result per bot, and the summary computed from them. A report
// holds raw results (latency samples included), so reports of parts of a swarm can be joined
// with Merge and summarised as one.
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::player {

struct BotResult {
    int index = 0;
    std::string tag;
    int exitCode = 0;
    std::string reason; // why it failed, one line; empty when it passed
    uint64_t sent = 0, received = 0; // messages
    std::vector<double> latencies;   // seconds, one per request-reply pair the script marked
    bool Passed() const { return exitCode == 0; }
};

struct SwarmSummary {
    int bots = 0, passed = 0, failed = 0;
    double wallSeconds = 0;
    uint64_t sent = 0, received = 0;
    double sentPerSecond = 0, receivedPerSecond = 0;
    size_t latencySamples = 0;
    double p50 = 0, p90 = 0, p99 = 0, max = 0; // seconds
    std::vector<std::string> failures;          // "bot-7: reason"
};

class SwarmReport {
public:
    void Add(BotResult result) { m_Bots.push_back(std::move(result)); }
    // Joins another part of the same swarm; wall time is that of the longest part.
    void Merge(const SwarmReport& other);
    void SetWallSeconds(double seconds) { m_WallSeconds = seconds; }

    const std::vector<BotResult>& Bots() const { return m_Bots; }
    SwarmSummary Summarize() const;

    static std::string Text(const SwarmSummary& s);
    static std::string Json(const SwarmSummary& s);

private:
    std::vector<BotResult> m_Bots;
    double m_WallSeconds = 0;
};

} // namespace velmor::player
