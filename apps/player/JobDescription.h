#pragma once
// Job descriptions for running a swarm's shards on a cluster scheduler: a Slurm array batch
// script, or a Kubernetes indexed Job (as JSON, which kubectl reads as it reads YAML). Each
// array task or job index runs one shard; the player takes its shard from the environment.
#include <string>
#include <vector>

namespace velmor::player {

struct SwarmJob {
    std::string name = "velmor-swarm";
    int shards = 1;
    // The player's command without any shard option: program, "swarm", options, script, "--", args.
    std::vector<std::string> command;
    std::string image = "velmor-player:latest"; // Kubernetes: the player's container image
};

std::string SlurmBatchScript(const SwarmJob& job);
std::string KubernetesJob(const SwarmJob& job);

// The swarm command of `argv` (the player's own command line) for a job: without --emit,
// --image, --job-name, --shard and --shard-count (the job gives each task its shard), with
// `program` as argv[0], `--shard-count K` for Kubernetes (its index variable has no count), and
// `--report defaultReport` when there is no --report.
// `argv` without the named options and their values (before "--"; `flags` take no value),
// with `program` as argv[0] and `added` put before "--" (at the end when there is none).
std::vector<std::string> CommandWithout(const std::vector<std::string>& argv, const std::string& program,
                                        const std::vector<std::string>& valued, const std::vector<std::string>& flags,
                                        const std::vector<std::string>& added = {});

std::vector<std::string> JobCommand(const std::vector<std::string>& argv, const std::string& program, int shards,
                                    bool withShardCount, const std::string& defaultReport);

} // namespace velmor::player
