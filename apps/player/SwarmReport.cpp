/*
 * Collects bot results and computes one summary from them, which Text and Json then print.
 * Summarize works from the raw results on every call, so it can be used after any number of Add
 * and Merge calls. Nothing here locks, so threads that share a report must guard it themselves.
 */
#include "SwarmReport.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmor::player {

namespace {
// The nearest-rank percentile of sorted samples.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // Adding just under 1 before the cut rounds a fractional rank up but leaves a whole one alone:
    // p50 of 5 samples gives 2.5, then rank 3, the middle one. The clamp keeps the rank within the
    // samples.
    size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}
} // namespace

void SwarmReport::Merge(const SwarmReport& other) {
    m_Bots.insert(m_Bots.end(), other.m_Bots.begin(), other.m_Bots.end());
    m_WallSeconds = std::max(m_WallSeconds, other.m_WallSeconds);
}

SwarmSummary SwarmReport::Summarize() const {
    SwarmSummary s;
    s.wallSeconds = m_WallSeconds;
    std::vector<double> samples;
    // Sorting pointers gives index order without copying the results or changing the stored order.
    std::vector<const BotResult*> order;
    for (const auto& b : m_Bots) order.push_back(&b);
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->index < b->index; });
    for (const BotResult* b : order) {
        ++s.bots;
        if (b->Passed()) ++s.passed;
        else {
            ++s.failed;
            s.failures.push_back(b->tag + ": " + (b->reason.empty() ? "exit " + std::to_string(b->exitCode) : b->reason));
        }
        s.sent += b->sent;
        s.received += b->received;
        // Samples of all bots are pooled, so the percentiles are those of the whole swarm and a
        // bot with more pairs weighs more.
        samples.insert(samples.end(), b->latencies.begin(), b->latencies.end());
    }
    // Without a wall time the rates stay 0.
    if (s.wallSeconds > 0) {
        s.sentPerSecond = static_cast<double>(s.sent) / s.wallSeconds;
        s.receivedPerSecond = static_cast<double>(s.received) / s.wallSeconds;
    }
    std::sort(samples.begin(), samples.end());
    s.latencySamples = samples.size();
    s.p50 = Percentile(samples, 50);
    s.p90 = Percentile(samples, 90);
    s.p99 = Percentile(samples, 99);
    s.max = samples.empty() ? 0 : samples.back();
    return s;
}

std::string SwarmReport::Text(const SwarmSummary& s) {
    std::string out = fmt::format("swarm: {} bots, {} passed, {} failed in {:.2f} s\n", s.bots, s.passed, s.failed, s.wallSeconds);
    out += fmt::format("messages: {} sent ({:.0f}/s), {} received ({:.0f}/s)\n", s.sent, s.sentPerSecond, s.received,
                       s.receivedPerSecond);
    // The latency line is left out when no pair was marked. Values are held in seconds and shown
    // in milliseconds here: 0.0125 prints as 12.50 ms.
    if (s.latencySamples > 0)
        out += fmt::format("latency: {} pairs, p50 {:.2f} ms, p90 {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms\n",
                           s.latencySamples, s.p50 * 1e3, s.p90 * 1e3, s.p99 * 1e3, s.max * 1e3);
    for (const auto& f : s.failures) out += "failed: " + f + "\n";
    return out;
}

std::string SwarmReport::Json(const SwarmSummary& s) {
    nlohmann::json j;
    j["bots"] = s.bots;
    j["passed"] = s.passed;
    j["failed"] = s.failed;
    j["wall_seconds"] = s.wallSeconds;
    j["messages"] = {{"sent", s.sent}, {"received", s.received}, {"sent_per_second", s.sentPerSecond},
                     {"received_per_second", s.receivedPerSecond}};
    // Unlike the text form, this keeps seconds and is present even without samples, with zeros.
    j["latency_seconds"] = {{"samples", s.latencySamples}, {"p50", s.p50}, {"p90", s.p90}, {"p99", s.p99}, {"max", s.max}};
    j["failures"] = s.failures;
    // Without an indent argument, dump() puts the whole object on one line; the caller adds the
    // line end.
    return j.dump();
}

} // namespace velmor::player
