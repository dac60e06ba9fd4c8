/*
 * Turns a player command line into the command of one shard and wraps such a command in a job
 * description for a cluster. JobCommand chooses which options to drop and add, and CommandWithout
 * rebuilds the argument list from that. A SwarmJob carries the finished words: SlurmBatchScript
 * joins them into shell text, quoting where needed, while KubernetesJob keeps them as a JSON list.
 * The functions share no state.
 */
#include "JobDescription.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmor::player {

namespace {

// One word for the shell, quoted unless it is plainly safe.
std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("-_./=:,@+%{}").find(static_cast<char>(c)) != std::string_view::npos;
    });
    if (plain) return word;
    // A single quote cannot stand inside single quotes, so it closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. An empty word comes out as '' and so stays
    // an argument.
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::vector<std::string> CommandWithout(const std::vector<std::string>& argv, const std::string& program,
                                        const std::vector<std::string>& valued, const std::vector<std::string>& flags,
                                        const std::vector<std::string>& added) {
    const auto named = [](const std::vector<std::string>& names, const std::string& key) {
        return std::find(names.begin(), names.end(), key) != names.end();
    };
    std::vector<std::string> out{program};
    size_t i = 1;
    for (; i < argv.size() && argv[i] != "--"; ++i) {
        const std::string& a = argv[i];
        // The part before "=" is the option's name, so --shard=1/4 gives --shard; a word without
        // "=" is its own key.
        const std::string key = a.substr(0, a.find('='));
        if (named(flags, a)) continue;
        if (named(valued, key)) {
            if (key == a) ++i; // its value is the next word
            continue;
        }
        out.push_back(a);
    }
    out.insert(out.end(), added.begin(), added.end());
    // Copies "--" itself and the script's arguments untouched, even those named like a dropped
    // option. When a valued option is the last word, the skip leaves i one past the size, hence
    // the min.
    out.insert(out.end(), argv.begin() + static_cast<long>(std::min(i, argv.size())), argv.end());
    return out;
}

std::vector<std::string> JobCommand(const std::vector<std::string>& argv, const std::string& program, int shards,
                                    bool withShardCount, const std::string& defaultReport) {
    std::vector<std::string> added;
    if (withShardCount) added.insert(added.end(), {"--shard-count", std::to_string(shards)});
    // Stops at "--", since a --report after it belongs to the script; both --report FILE and
    // --report=FILE count.
    const bool report = std::any_of(argv.begin(), std::find(argv.begin(), argv.end(), "--"),
                                    [](const std::string& a) { return a.substr(0, a.find('=')) == "--report"; });
    if (!report) added.insert(added.end(), {"--report", defaultReport});
    return CommandWithout(argv, program, {"--emit", "--image", "--job-name", "--shard", "--shard-count"}, {}, added);
}

std::string SlurmBatchScript(const SwarmJob& job) {
    std::string command;
    for (const auto& word : job.command) command += (command.empty() ? "" : " ") + ShellWord(word);
    // Array indexes start at 0, so 4 shards give 0-3; shards must be at least 1.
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
    // The library reads a brace list as an object when each element is a pair led by a string,
    // otherwise as an array. The extra braces around env and volumeMounts keep them arrays of one
    // object.
    nlohmann::json container = {
        {"name", "player"},
        {"image", job.image},
        {"command", job.command},
        // Set by Kubernetes itself in indexed jobs; spelled out for older clusters.
        {"env", {{{"name", "JOB_COMPLETION_INDEX"},
                  {"valueFrom", {{"fieldRef", {{"fieldPath", "metadata.annotations['batch.kubernetes.io/job-completion-index']"}}}}}}}},
        {"volumeMounts", {{{"name", "reports"}, {"mountPath", "/reports"}}}},
    };
    // Completions and parallelism are equal so that the shards can run side by side, and a failed
    // one is not retried. The volume claim, velmor-swarm-reports for the default name, has to
    // exist already: this manifest does not create it.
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
