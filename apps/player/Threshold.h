#pragma once
// Pass-fail criteria of a swarm, as load testers write them: `--threshold 'login.p99<50ms'`.
//   KEY.STAT OP VALUE   KEY a Bot.Begin key; STAT pNN (p50, p99, p99.9), max, mean, count or
//                       unended; OP <, <=, > or >=; VALUE a time with us, ms or s (a bare
//                       number is milliseconds) or a whole number for count and unended
//   errors.rate OP R    the share of bots that failed: 0.01 or 1%
//   errors.count OP N   bots that failed
// A threshold that does not hold is crossed: the run fails (exit 1) and names it.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "SwarmSummary.h"

namespace velmor::player {

struct ShardReport;

// A threshold that does not parse, or names a key no script marks (exit 2).
struct ThresholdError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct Threshold {
    enum class Op { Less, LessOrEqual, Greater, GreaterOrEqual };
    std::string text; // as given
    std::string key;  // "errors" for the failure figures
    std::string stat; // "p", "max", "mean", "count", "unended", "rate"
    double percentile = 0;
    Op op = Op::Less;
    double limit = 0; // seconds, a share (0..1) or a count

    bool OnLatency() const { return stat == "p" || stat == "max" || stat == "mean"; }
};

// Throws ThresholdError naming the text and what is wrong with it.
Threshold ParseThreshold(const std::string& text);

// Whether each threshold holds in the report. A latency figure of a key without a pair does
// not hold ("no pairs").
std::vector<ThresholdOutcome> EvaluateThresholds(const std::vector<std::string>& thresholds, const ShardReport& report);

// The keys `scripts` may mark: every string literal in the scripts and the .lua files in
// their folders, or none (any key) when a Bot.Begin call takes a key that is not a literal.
std::optional<std::set<std::string>> MarkableKeys(const std::vector<std::string>& scripts);

// Parses every threshold and checks that each key is one the scripts can mark; throws
// ThresholdError.
void CheckThresholds(const std::vector<std::string>& thresholds, const std::vector<std::string>& scripts);

} // namespace velmor::player
