/*
 * Turns a swarm command line into a job for a cluster scheduler. JobCommand first rewrites the
 * player's arguments into the command that all shards share, and the caller puts it into a
 * SwarmJob for one of the two writers. The Slurm script is shell text, so its words are quoted,
 * while the Kubernetes manifest keeps them as separate JSON strings that no shell reads.
 */
#include "JobDescription.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace velmor::player {

namespace {

// One word for the shell, quoted unless it is plainly safe.
std::string ShellWord(const std::string& word) {
    // The empty word counts as not plain, since it would vanish from the line without its quotes.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("-_./=:,@+%{}").find(static_cast<char>(c)) != std::string_view::npos;
    });
    if (plain) return word;
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::vector<std::string> JobCommand(const std::vector<std::string>& argv, const std::string& program, int shards,
                                    bool withShardCount, const std::string& defaultReport) {
    static const std::array<std::string, 5> kDropped{"--emit", "--image", "--job-name", "--shard", "--shard-count"};
    std::vector<std::string> out{program};
    bool report = false, scriptArgs = false;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Words after "--" belong to the script and are copied untouched, even one spelled
        // "--image".
        if (!scriptArgs) {
            if (a == "--") {
                scriptArgs = true;
                if (withShardCount) out.insert(out.end(), {"--shard-count", std::to_string(shards)});
                if (!report) out.insert(out.end(), {"--report", defaultReport});
                report = withShardCount = true; // added once, before the script's arguments
            } else {
                const std::string key = a.substr(0, a.find('='));
                if (std::find(kDropped.begin(), kDropped.end(), key) != kDropped.end()) {
                    // "--shard 1" drops two words, "--shard=1" only itself.
                    if (key == a) ++i; // its value is the next word
                    continue;
                }
                if (key == "--report") report = true;
            }
        }
        out.push_back(a);
    }
    if (!scriptArgs) {
        if (withShardCount) out.insert(out.end(), {"--shard-count", std::to_string(shards)});
        if (!report) out.insert(out.end(), {"--report", defaultReport});
    }
    return out;
}

std::string SlurmBatchScript(const SwarmJob& job) {
    std::string command;
    for (const auto& word : job.command) command += (command.empty() ? "" : " ") + ShellWord(word);
    // Slurm's array range includes both ends, so 4 shards give 0-3, and %a puts the task's index
    // into its output name. With exec the player replaces the shell, so signals and the exit
    // status are its own.
    return fmt::format(R"(#!/bin/bash
# A swarm of velmor-player bots in {0} shards, one array task each. Each task takes its shard
# from SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT and writes its report; merge them with
#   velmor-player swarm-report swarm-*.json
#SBATCH --job-name={1}
#SBATCH --array=0-{2}
#SBATCH --ntasks=1
#SBATCH --output={1}-%a.out
exec {3}
)",
                       job.shards, job.name, job.shards - 1, command);
}

std::string KubernetesJob(const SwarmJob& job) {
    nlohmann::json container = {
        {"name", "player"},
        {"image", job.image},
        {"command", job.command},
        // Set by Kubernetes itself in indexed jobs; spelled out for older clusters.
        {"env", {{{"name", "JOB_COMPLETION_INDEX"},
                  {"valueFrom", {{"fieldRef", {{"fieldPath", "metadata.annotations['batch.kubernetes.io/job-completion-index']"}}}}}}}},
        {"volumeMounts", {{{"name", "reports"}, {"mountPath", "/reports"}}}},
    };
    // Completions and parallelism both equal the shard count, so all indexes from 0 to shards - 1
    // may run at once. A failed shard is not retried, because the backoff limit is 0 and pods
    // never restart. The volume claim, "velmor-swarm-reports" for the default name, is only
    // referred to here and must already exist in the cluster.
    nlohmann::json manifest = {
        {"apiVersion", "batch/v1"},
        {"kind", "Job"},
        {"metadata", {{"name", job.name}}},
        {"spec",
         {{"completionMode", "Indexed"},
          {"completions", job.shards},
          {"parallelism", job.shards},
          {"backoffLimit", 0},
          {"template",
           {{"spec",
             {{"restartPolicy", "Never"},
              {"containers", {container}},
              {"volumes", {{{"name", "reports"}, {"persistentVolumeClaim", {{"claimName", job.name + "-reports"}}}}}}}}}}}},
    };
    return manifest.dump(2) + "\n";
}

} // namespace velmor::player
