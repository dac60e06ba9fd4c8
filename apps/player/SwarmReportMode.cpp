// velmor-player swarm-report: the shard reports of one swarm merged into one summary, judged
// by the thresholds the shards were given (and any given here), and drawn with --plot.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "Modes.h"
#include "Session.h"
#include "ShardReport.h"
#include "SwarmPlot.h"
#include "Threshold.h"

namespace velmor::player {

int MergeSwarmReports(const SwarmReportTarget& target) {
    ShardReport merged;
    std::vector<std::string> thresholds;
    try {
        for (const auto& t : target.thresholds) ParseThreshold(t);
        for (size_t i = 0; i < target.files.size(); ++i) {
            ShardReport part = ShardReport::Load(target.files[i]);
            if (i == 0) {
                merged = std::move(part);
                continue;
            }
            try {
                merged.Merge(part);
            } catch (const ReportError& e) {
                throw ReportError(target.files[i] + ": " + e.what());
            }
        }
        for (const auto& t : merged.thresholds) ParseThreshold(t); // a hand-edited report
    } catch (const std::exception& e) {
        fmt::print(stderr, "velmor-player: {}\n", e.what());
        return exit_code::Usage;
    }
    for (const auto& t : target.thresholds)
        if (std::find(merged.thresholds.begin(), merged.thresholds.end(), t) == merged.thresholds.end()) merged.thresholds.push_back(t);
    const std::vector<int> missing = merged.MissingShards();
    SwarmSummary summary = merged.Summary();
    summary.thresholds = EvaluateThresholds(merged.thresholds, merged);
    if (target.json) {
        fmt::print("{}\n", merged.ToJson().dump(2));
    } else {
        std::fputs(SummaryText(summary).c_str(), stdout);
        fmt::print("shards: {} of {} (swarm {}, {} bots), peak memory {:.1f} MiB\n", merged.shards.size(), merged.shardCount,
                   merged.swarmId, merged.swarmBots, static_cast<double>(merged.peakMemoryBytes) / (1024.0 * 1024.0));
    }
    bool plotted = true;
    if (!target.plot.empty()) {
        try {
            WritePlot(merged.series, target.plot);
        } catch (const std::exception& e) {
            fmt::print(stderr, "velmor-player: {}: cannot draw the plot ({})\n", target.plot, e.what());
            plotted = false;
        }
    }
    if (!missing.empty()) fmt::print(stderr, "velmor-player: no report of shard {}\n", fmt::join(missing, ", "));
    return merged.failed == 0 && missing.empty() && !summary.ThresholdCrossed() && plotted ? exit_code::Ok : exit_code::Failed;
}

} // namespace velmor::player
