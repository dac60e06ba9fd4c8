#include "SwarmSummary.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmor::player {

namespace {
constexpr size_t kGroupsShown = 10;     // failure kinds in the text summary
constexpr size_t kTracebackLines = 20;  // lines of an example traceback shown

std::string Milliseconds(double seconds) { return fmt::format("{:.2f} ms", seconds * 1e3); }

// The traceback lines of a report (all but its first line), indented.
std::string Indented(const std::string& report) {
    std::string out;
    size_t at = report.find('\n'), lines = 0;
    while (at != std::string::npos && lines < kTracebackLines) {
        const size_t next = report.find('\n', at + 1);
        const std::string line = report.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (!line.empty()) {
            out += "    " + line + "\n";
            ++lines;
        }
        at = next;
    }
    return out;
}
} // namespace

bool SwarmSummary::ThresholdCrossed() const {
    return std::any_of(thresholds.begin(), thresholds.end(), [](const auto& t) { return t.crossed; });
}

std::string SummaryText(const SwarmSummary& s) {
    std::string out = fmt::format("swarm: {} bots, {} passed, {} failed in {:.2f} s\n", s.bots, s.passed, s.failed, s.wallSeconds);
    for (const auto& m : s.scenarios) out += fmt::format("  {}: {} bots, {} failed\n", m.script, m.bots, m.failed);
    out += fmt::format("messages: {} sent ({:.0f}/s), {} received ({:.0f}/s)\n", s.sent, s.sentPerSecond, s.received,
                       s.receivedPerSecond);
    if (s.latencySamples > 0)
        out += fmt::format("latency: {} pairs, p50 {}, p90 {}, p99 {}, max {}\n", s.latencySamples, Milliseconds(s.p50),
                           Milliseconds(s.p90), Milliseconds(s.p99), Milliseconds(s.max));
    for (const auto& k : s.keys) {
        out += fmt::format("  {}: {} pairs", k.key, k.count);
        if (k.count > 0)
            out += fmt::format(", p50 {}, p90 {}, p99 {}, max {}", Milliseconds(k.p50), Milliseconds(k.p90), Milliseconds(k.p99),
                               Milliseconds(k.max));
        if (k.unended > 0) out += fmt::format(", {} never ended", k.unended);
        out += "\n";
    }
    for (size_t i = 0; i < s.failureGroups.size() && i < kGroupsShown; ++i) {
        const auto& g = s.failureGroups[i];
        out += fmt::format("failed: {} {}: {} (e.g. {})\n", g.count, g.count == 1 ? "bot" : "bots", g.message, g.example);
        out += Indented(g.traceback);
    }
    if (s.failureGroups.size() > kGroupsShown)
        out += fmt::format("failed: {} more kinds of failure (see the report)\n", s.failureGroups.size() - kGroupsShown);
    for (const auto& t : s.thresholds)
        out += fmt::format("threshold {}: {} ({})\n", t.threshold, t.crossed ? "crossed" : "ok", t.value);
    return out;
}

std::string SummaryJson(const SwarmSummary& s) {
    nlohmann::json j;
    j["bots"] = s.bots;
    j["passed"] = s.passed;
    j["failed"] = s.failed;
    j["wall_seconds"] = s.wallSeconds;
    j["messages"] = {{"sent", s.sent}, {"received", s.received}, {"sent_per_second", s.sentPerSecond},
                     {"received_per_second", s.receivedPerSecond}};
    j["latency_seconds"] = {{"samples", s.latencySamples}, {"p50", s.p50}, {"p90", s.p90}, {"p99", s.p99}, {"max", s.max}};
    j["keys"] = nlohmann::json::object();
    for (const auto& k : s.keys)
        j["keys"][k.key] = {{"count", k.count}, {"unended", k.unended}, {"p50", k.p50}, {"p90", k.p90}, {"p99", k.p99}, {"max", k.max}};
    j["failures"] = s.failures;
    j["failure_groups"] = nlohmann::json::array();
    for (const auto& g : s.failureGroups)
        j["failure_groups"].push_back({{"message", g.message}, {"count", g.count}, {"example", g.example}, {"traceback", g.traceback}});
    if (!s.scenarios.empty()) {
        j["scenarios"] = nlohmann::json::object();
        for (const auto& m : s.scenarios) j["scenarios"][m.script] = {{"bots", m.bots}, {"failed", m.failed}};
    }
    j["thresholds"] = nlohmann::json::array();
    for (const auto& t : s.thresholds)
        j["thresholds"].push_back({{"threshold", t.threshold}, {"value", t.value}, {"crossed", t.crossed}});
    return j.dump();
}

} // namespace velmor::player
