#pragma once
// What a swarm run found, as printed at its end (by `swarm` and by `swarm-report`): counts,
// messages, latency over all pairs and per Bot.Begin key, failures grouped by message, and
// the thresholds with their outcome.
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::player {

struct KeySummary {
    std::string key;
    uint64_t count = 0, unended = 0;
    double p50 = 0, p90 = 0, p99 = 0, max = 0; // seconds
};

struct FailureSummary {
    std::string message;  // the first line of the error
    int count = 0;        // bots that failed with it
    std::string example;  // the tag of one of them
    std::string traceback; // that bot's whole report (lines after the first)
};

struct ThresholdOutcome {
    std::string threshold; // as given: "login.p99<50ms"
    std::string value;     // what was measured, shown: "63.10 ms"
    bool crossed = false;
};

struct ScenarioSummary {
    std::string script;
    int bots = 0, failed = 0;
};

struct SwarmSummary {
    int bots = 0, passed = 0, failed = 0;
    double wallSeconds = 0;
    uint64_t sent = 0, received = 0;
    double sentPerSecond = 0, receivedPerSecond = 0;
    uint64_t latencySamples = 0;
    double p50 = 0, p90 = 0, p99 = 0, max = 0; // seconds, over every pair
    std::vector<KeySummary> keys;               // by name
    std::vector<FailureSummary> failureGroups;  // most bots first
    std::vector<std::string> failures;          // "bot-7: reason", by bot
    std::vector<ScenarioSummary> scenarios;     // with --mix
    std::vector<ThresholdOutcome> thresholds;
    bool ThresholdCrossed() const;
};

std::string SummaryText(const SwarmSummary& s);
std::string SummaryJson(const SwarmSummary& s);

} // namespace velmor::player
