#pragma once
// The summary of one shard of a swarm (or of several merged), as written by `swarm --report`
// and read by `swarm-report`: counts, the failures by name, message totals, the latency
// histogram, wall time and peak memory, and the swarm id that all shards of one swarm share.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "LatencyHistogram.h"
#include "SwarmReport.h"

namespace velmor::player {

// A report that cannot be read or joined; the message names the file.
struct ReportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BotFailure {
    int index = 0;
    std::string tag, reason;
    bool operator==(const BotFailure&) const = default;
};

struct ShardReport {
    std::string swarmId;
    int swarmBots = 0;       // N of the whole swarm
    int shardCount = 1;      // K
    std::vector<int> shards; // the shard indices this report holds, ascending
    int bots = 0, passed = 0, failed = 0;
    std::vector<BotFailure> failures; // by bot index
    uint64_t sent = 0, received = 0;
    LatencyHistogram latency;
    double wallSeconds = 0;      // the longest shard's
    uint64_t peakMemoryBytes = 0; // the largest shard's

    // The report of one shard from its bots' raw results.
    static ShardReport FromBots(const SwarmReport& bots, std::string swarmId, int swarmBots, int shardCount, int shard);
    // Adds another part of the same swarm. Throws ReportError (without a file name) when it is
    // of another swarm or holds a shard this one already holds.
    void Merge(const ShardReport& other);
    // Shards of 0..K-1 that no merged report held.
    std::vector<int> MissingShards() const;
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
