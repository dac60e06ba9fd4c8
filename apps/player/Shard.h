#pragma once
// Shards of a swarm: shard I of K runs bots I*N/K up to (I+1)*N/K (0-based), so K shards on
// K machines run every bot exactly once. The shard comes from --shard, or else from the
// scheduler's environment (Slurm array tasks, Kubernetes indexed jobs).
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmor::player {

// A bad shard, count or start time on the command line or in the environment (exit 2).
struct ShardError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct Shard {
    int index = 0; // 0-based
    int count = 1;
};

// 0-based bot numbers [first, end) of one shard of `bots`.
struct BotRange {
    int first = 0, end = 0;
    int Size() const { return end - first; }
};
BotRange ShardBots(int bots, Shard shard);

// Reads an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

// The shard of this process: `shardArg` ("I/K") when given; else SLURM_ARRAY_TASK_ID
// (less SLURM_ARRAY_TASK_MIN) of SLURM_ARRAY_TASK_COUNT; else JOB_COMPLETION_INDEX of
// `shardCount`; else shard 0 of `shardCount` (default 1). Throws ShardError naming the source.
Shard ResolveShard(const std::string& shardArg, std::optional<int> shardCount, const EnvLookup& env);

// A wall-clock start time: "2026-12-23T17:00:00Z" (UTC; fractions of a second and an offset
// such as "+01:00" in place of Z allowed) or "@SECONDS" since the Unix epoch. Throws ShardError.
std::chrono::system_clock::time_point ParseStartTime(const std::string& text);

} // namespace velmor::player
