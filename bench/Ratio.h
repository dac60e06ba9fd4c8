#pragma once
// Ratios of a benchmark program: after the runs, each pair (this project's benchmark, its
// peer or limit) is printed as a ratio of times beside its goal, and as one "SUMMARY" line
// that scripts/bench.sh gathers into the closing table. The fastest repetition of each
// benchmark counts (the one a busy machine disturbed least), or with VELMOR_BENCH_MAIN_MEDIAN
// the median of the repetitions (for short calls, where one lucky repetition flatters).
//   VELMOR_BENCH_MAIN({{"work", "BM_Ours/1", "BM_Peer/1", "peer", 1.2, Goal::AtMost}, ...})
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velmor::bench {

// AtMost: ours/peer time must stay at or under the goal. AtLeast: peer/ours speed ratio
// (ours faster) must reach it; both are printed as "how many times the peer's time".
enum class Goal { AtMost, AtLeast, None };

struct Pair {
    std::string work, ours, peer, peerName;
    double goal;
    Goal kind;
    double scale = 1; // ours does `scale` times the peer's work (a linearity check)
};

class MinReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const double t = r.GetAdjustedCPUTime(); // single-threaded work: CPU time, which a busy machine disturbs least
            // "BM_X/1", whatever the repetition count and time settings add to the name.
            const std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            auto [it, fresh] = best.emplace(name, t);
            if (!fresh && t < it->second) it->second = t;
            all[name].push_back(t);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Medians() const {
        std::map<std::string, double> out;
        for (auto [name, times] : all) {
            std::sort(times.begin(), times.end());
            const size_t n = times.size();
            out[name] = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        }
        return out;
    }
    std::map<std::string, double> best;
    std::map<std::string, std::vector<double>> all;
};

enum class Statistic { Fastest, Median };

// Prints one line per pair; the ratio is the time of ours over the time of the peer, so below
// 1 means faster. For AtLeast goals the speed ratio (peer time over ours) is what must reach it.
inline void PrintSummary(const std::map<std::string, double>& best, const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs) {
        auto a = best.find(p.ours), b = best.find(p.peer);
        if (a == best.end() || b == best.end()) {
            // Filtered out on the command line, or a name that no longer matches: the goal
            // is listed as not measured rather than left out of the table.
            const std::string& missing = a == best.end() ? p.ours : p.peer;
            std::printf("%-46s not measured (no run named %s)\n", p.work.c_str(), missing.c_str());
            std::printf("SUMMARY\t%s\t%s\t%s\tnot measured\t%s\n", p.work.c_str(), p.ours.c_str(), p.peerName.c_str(),
                        p.kind == Goal::None ? "-" : "NOT MEASURED");
            continue;
        }
        if (p.kind == Goal::None) {
            const double ratio = a->second / b->second / p.scale;
            std::printf("%-46s %6.2fx the time of %s\n", p.work.c_str(), ratio, p.peerName.c_str());
            std::printf("SUMMARY\t%s\t%s\t%s\t%.2fx time\t-\n", p.work.c_str(), p.ours.c_str(), p.peerName.c_str(), ratio);
            continue;
        }
        const bool atMost = p.kind == Goal::AtMost;
        const double ratio = atMost ? a->second / b->second / p.scale : b->second * p.scale / a->second;
        const bool met = atMost ? ratio <= p.goal : ratio >= p.goal;
        std::printf("%-46s %6.2fx %s (goal %s %.2fx) %s\n", p.work.c_str(), ratio,
                    atMost ? "the time of" : "the speed of", atMost ? "<=" : ">=", p.goal, met ? "met" : "MISSED");
        std::printf("SUMMARY\t%s\t%s\t%s\t%.2fx %s\t%s%.2fx %s\n", p.work.c_str(), p.ours.c_str(), p.peerName.c_str(),
                    ratio, atMost ? "time" : "speed", atMost ? "<=" : ">=", p.goal, met ? "met" : "MISSED");
    }
}

inline int Main(int argc, char** argv, const std::vector<Pair>& pairs, Statistic statistic = Statistic::Fastest) {
    // Medians: the repetitions of every benchmark are interleaved in random order, so that a
    // busy spell of the machine falls on both sides of a ratio rather than on one.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (statistic == Statistic::Median) args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MinReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(statistic == Statistic::Median ? reporter.Medians() : reporter.best, pairs);
    return 0;
}

} // namespace velmor::bench

#define VELMOR_BENCH_MAIN(...) \
    int main(int argc, char** argv) { return velmor::bench::Main(argc, argv, __VA_ARGS__); }
#define VELMOR_BENCH_MAIN_MEDIAN(...) \
    int main(int argc, char** argv) { return velmor::bench::Main(argc, argv, __VA_ARGS__, velmor::bench::Statistic::Median); }
