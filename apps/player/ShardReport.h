#pragma once
// The report of one shard of a swarm (or of several merged), as written by `swarm --report`
// and read by `swarm-report`: counts, the failures by bot and grouped by message, message
// totals, the latency histogram over all pairs and per key, the per-second series, the
// thresholds asked for, wall time and peak memory, and the swarm id all shards share.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "LatencyHistogram.h"
#include "LoadRecorder.h"
#include "SwarmSummary.h"

namespace velmor::player {

// A report that cannot be read or joined; the message names the file.
struct ReportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How one bot ended.
struct BotResult {
    int index = 0;
    std::string tag;
    std::string scenario; // its script, with --mix
    int exitCode = 0;
    std::string reason;    // why it failed, one line; empty when it passed
    std::string traceback; // the whole error report, when an error ended it
    uint64_t sent = 0, received = 0; // messages
    bool Passed() const { return exitCode == 0; }
    // A bot that ended without a run of its own to tell (stopped before it started, lost
    // with its worker process).
    static BotResult Without(int index, std::string tag, std::string scenario, int exitCode, std::string reason) {
        BotResult r;
        r.index = index;
        r.tag = std::move(tag);
        r.scenario = std::move(scenario);
        r.exitCode = exitCode;
        r.reason = std::move(reason);
        return r;
    }
};

struct BotFailure {
    int index = 0;
    std::string tag, reason;
    bool operator==(const BotFailure&) const = default;
};

// Bots that failed with one message, and the report of the first of them.
struct FailureGroup {
    int count = 0;
    int exampleIndex = 0;
    std::string exampleTag, traceback;
};

struct ScenarioCount {
    int bots = 0, failed = 0;
};

struct ShardReport {
    std::string swarmId;
    int swarmBots = 0;       // N of the whole swarm
    int shardCount = 1;      // K
    std::vector<int> shards; // the shard indices this report holds, ascending
    int bots = 0, passed = 0, failed = 0;
    std::vector<BotFailure> failures;                 // by bot index
    std::map<std::string, FailureGroup> failureGroups; // by message
    uint64_t sent = 0, received = 0;
    LatencyHistogram latency; // every pair of every key
    KeyLatencies keys;
    TimeSeries series;
    std::map<std::string, ScenarioCount> scenarios; // by script, with --mix
    std::vector<std::string> thresholds;            // as given
    double wallSeconds = 0;       // the longest shard's
    uint64_t peakMemoryBytes = 0; // the largest shard's

    // An empty report of one shard.
    static ShardReport Of(std::string swarmId, int swarmBots, int shardCount, int shard);
    void AddBot(const BotResult& bot);
    // The pairs a recorder counted (added to the per-key and the overall histograms).
    void AddLatencies(const KeyLatencies& measured);
    // Adds another part of the same swarm. Throws ReportError (without a file name) when it is
    // of another swarm or holds a shard this one already holds.
    void Merge(const ShardReport& other);
    // Adds a part of the same shard (an isolated worker process's bots): no shard checks.
    void AddPart(const ShardReport& part);
    // Shards of 0..K-1 that no merged report held.
    std::vector<int> MissingShards() const;
    // Everything but the thresholds' outcomes.
    SwarmSummary Summary() const;

    nlohmann::json ToJson() const;
    // Reads a report file; ReportError "FILE: why" when it is missing, truncated or not a report.
    static ShardReport Load(const std::string& path);
    // Writes the file whole or not at all (a temporary file renamed over it).
    void Write(const std::string& path) const;
};

// An id for one swarm, the same in all its shards: a hash of the script's bytes, its
// arguments, N, K and the --swarm-id given (to tell apart runs of the same swarm).
std::string SwarmIdOf(const std::string& scriptBytes, const std::vector<std::string>& scriptArgs, int bots, int shardCount,
                      const std::string& name);

// The most memory this process has held (resident), in bytes.
uint64_t PeakMemoryBytes();

} // namespace velmor::player
