// velmor-player swarm-report: the shard reports of one swarm merged into one summary.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>


#include "Modes.h"
#include "Session.h"
#include "ShardReport.h"

namespace velmor::player {

// Returns Usage when a report cannot be loaded or merged, Failed when a bot failed or a shard has
// no report, and Ok otherwise; the summary is printed in the last two cases.
int MergeSwarmReports(const std::vector<std::string>& files, bool json) {
    ShardReport merged;
    try {
        for (size_t i = 0; i < files.size(); ++i) {
            ShardReport part = ShardReport::Load(files[i]);
            if (i == 0) {
                // The first report is taken over whole as the base, so later ones merge into real
                // swarm values instead of a default-constructed report.
                merged = std::move(part);
                continue;
            }
            try {
                merged.Merge(part);
            } catch (const ReportError& e) {
                // Merge is not given the path, so its error gets the file name here.
                throw ReportError(files[i] + ": " + e.what());
            }
        }
    } catch (const ReportError& e) {
        fmt::print(stderr, "velmor-player: {}\n", e.what());
        return exit_code::Usage;
    }
    const std::vector<int> missing = merged.MissingShards();
    if (json) {
        fmt::print("{}\n", merged.ToJson().dump(2));
    } else {
        std::fputs(SwarmReport::Text(merged.Summary()).c_str(), stdout);
        fmt::print("shards: {} of {} (swarm {}, {} bots), peak memory {:.1f} MiB\n", merged.shards.size(), merged.shardCount,
                   merged.swarmId, merged.swarmBots, static_cast<double>(merged.peakMemoryBytes) / (1024.0 * 1024.0));
    }
    // Goes to stderr so that JSON on stdout stays parseable.
    if (!missing.empty()) fmt::print(stderr, "velmor-player: no report of shard {}\n", fmt::join(missing, ", "));
    return merged.failed == 0 && missing.empty() ? exit_code::Ok : exit_code::Failed;
}

} // namespace velmor::player
