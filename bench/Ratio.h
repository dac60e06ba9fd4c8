#pragma once
// Rows of the closing table. Every figure with a goal is printed beside its goal, "met" or
// "MISSED", and as one "SUMMARY" line that scripts/bench.sh gathers into the table and the
// chart (docs/benchmarks.md). Two ways to add a row:
//   - a Google Benchmark program names pairs (this project's benchmark, its peer or limit):
//       VELMOR_BENCH_MAIN({{"work", "BM_Ours/1", "BM_Peer/1", "peer", 1.2, Goal::AtMost}, ...})
//     (a Pair with no peer run and a unit, "ms" or "us", holds ours' time to an absolute goal)
//   - any program prints a figure it measured itself:
//       velmor::bench::Report({"work", "peer or limit", ratio, 1.5, Goal::AtMost});
// AtMost: ours over the peer's time (or memory, or an absolute figure over its limit) must stay
// at or under the goal. AtLeast: the speed ratio (the peer's time over ours) must reach it.
// Goal::None is only for rows no goal was ever set for.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace velmor::bench {

enum class Goal { AtMost, AtLeast, None };

struct Row {
    std::string work;  // what is measured
    std::string peer;  // what it is compared with: the peer or the limit
    double ratio = 0;  // see Goal; for an absolute goal, the figure itself (in `unit`)
    double goal = 0;
    Goal kind = Goal::None;
    std::string unit = "x";   // "x" for ratios; "ms", "MiB"... for an absolute figure
    std::string note = {};    // the figures behind the ratio: wall rate, CPU per unit of work
    std::string measure = {}; // what the ratio is of: "time" or "speed" by default, "memory"...
};

// A row's note from a printf format whose every value prints as a double ("%.1f us").
template <class... Values>
std::string Fmt(const char* format, Values... values) {
    char s[256];
    std::snprintf(s, sizeof s, format, static_cast<double>(values)...);
    return s;
}

inline bool Met(const Row& r) { return r.kind == Goal::AtMost ? r.ratio <= r.goal : r.ratio >= r.goal; }

// One human line and one SUMMARY line:
//   SUMMARY <work> <peer> <figure> <unit> <measure> <goal> <verdict> <note>
// measure is "time" or "speed" for ratios ("value" for an absolute figure); goal is "<=1.50"
// or ">=2.00" or "-"; verdict "met", "MISSED" or "-".
inline void Report(const Row& r) {
    const bool ratio = r.unit == "x";
    const char* measure = !r.measure.empty() ? r.measure.c_str() : !ratio ? "value" : r.kind == Goal::AtLeast ? "speed" : "time";
    char goal[32] = "-";
    if (r.kind != Goal::None)
        std::snprintf(goal, sizeof goal, "%s%.2f%s", r.kind == Goal::AtMost ? "<=" : ">=", r.goal, r.unit.c_str());
    const char* verdict = r.kind == Goal::None ? "-" : Met(r) ? "met" : "MISSED";
    const std::string of = "the " + std::string(measure) + " of";
    std::printf("%-52s %8.3f%s %s %s (goal %s) %s%s%s\n", r.work.c_str(), r.ratio, r.unit.c_str(), ratio ? of.c_str() : "against",
                r.peer.c_str(), goal, verdict, r.note.empty() ? "" : "; ", r.note.c_str());
    std::printf("SUMMARY\t%s\t%s\t%.3f\t%s\t%s\t%s\t%s\t%s\n", r.work.c_str(), r.peer.c_str(), r.ratio, r.unit.c_str(),
                measure, goal, verdict, r.note.c_str());
    std::fflush(stdout);
}

// A row that names no run of this program (filtered out, or a name that no longer matches):
// listed as not measured rather than left out of the table.
inline void ReportNotMeasured(const std::string& work, const std::string& peer, const std::string& missing) {
    std::printf("%-52s not measured (no run named %s)\n", work.c_str(), missing.c_str());
    std::printf("SUMMARY\t%s\t%s\t-\tx\ttime\t-\tNOT MEASURED\tno run named %s\n", work.c_str(), peer.c_str(), missing.c_str());
}

struct Pair {
    std::string work, ours, peer, peerName;
    double goal;
    Goal kind;
    double scale = 1; // ours does `scale` times the peer's work (a linearity check)
    // Threads at work (a server thread, an I/O thread): the ratio is of wall times, and the
    // CPU time of the whole process per iteration is printed beside each side.
    bool threaded = false;
    // With no peer, an absolute goal: ours' time per iteration in "ms" or "us" against `goal`.
    std::string unit = "x";
};

// Per benchmark, every repetition's time (CPU of this thread, the figure a busy machine
// disturbs least for single-threaded work) and wall time.
class MinReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        std::vector<double> cpu, wall, processCpu;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // "BM_X/1", whatever the repetition count and time settings add to the name.
            const std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            Times& t = all[name];
            t.cpu.push_back(r.GetAdjustedCPUTime());
            t.wall.push_back(r.GetAdjustedRealTime());
            auto c = r.counters.find("process_cpu_ns");
            if (c != r.counters.end()) t.processCpu.push_back(c->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Times> all;
};

// For a threaded benchmark: the CPU time of the whole process (every thread) per iteration,
// as the counter "process_cpu_ns" that a threaded Pair prints beside the wall time.
class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State& state) : m_State(state), m_Start(Now()) {}
    ~ProcessCpu() {
        if (m_State.iterations() > 0)
            m_State.counters["process_cpu_ns"] = (Now() - m_Start) / static_cast<double>(m_State.iterations());
    }
    static double Now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    }

private:
    benchmark::State& m_State;
    double m_Start;
};

// Pinned runs (scripts/bench.sh --pinned): the program runs on one core and its peer process
// on another, named by VELMOR_BENCH_PEER_CPU. A program that starts a peer process calls
// PinAsPeer() in the child before exec, or puts PeerPrefix() before the peer's command line.
inline int PeerCpu() {
    const char* cpu = std::getenv("VELMOR_BENCH_PEER_CPU");
    return cpu && *cpu ? std::atoi(cpu) : -1;
}
inline void PinAsPeer() {
    if (PeerCpu() < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(PeerCpu(), &set);
    sched_setaffinity(0, sizeof set, &set);
}
inline std::string PeerPrefix() { return PeerCpu() < 0 ? "" : "taskset -c " + std::to_string(PeerCpu()) + " "; }

enum class Statistic { Fastest, Median };

inline double Pick(std::vector<double> v, Statistic s) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    if (s == Statistic::Fastest) return v.front();
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The ratio is the time of ours over the time of the peer, so below 1 means faster. For
// AtLeast goals the speed ratio (peer time over ours) is what must reach it.
inline void PrintSummary(const std::map<std::string, MinReporter::Times>& all, const std::vector<Pair>& pairs,
                         Statistic s) {
    std::printf("\n");
    for (const Pair& p : pairs) {
        auto a = all.find(p.ours), b = all.find(p.peer);
        if (a != all.end() && p.peer.empty()) {
            const double ns = Pick(p.threaded ? a->second.wall : a->second.cpu, s);
            Report({p.work, p.peerName, ns / (p.unit == "ms" ? 1e6 : 1e3), p.goal, p.kind, p.unit});
            continue;
        }
        if (a == all.end() || b == all.end()) {
            ReportNotMeasured(p.work, p.peerName, a == all.end() ? p.ours : p.peer);
            continue;
        }
        const auto& ta = a->second;
        const auto& tb = b->second;
        const double ours = Pick(p.threaded ? ta.wall : ta.cpu, s), peer = Pick(p.threaded ? tb.wall : tb.cpu, s);
        Row row{p.work, p.peerName, 0, p.goal, p.kind};
        row.ratio = p.kind == Goal::AtLeast ? peer * p.scale / ours : ours / peer / p.scale;
        if (p.threaded) {
            char note[160];
            std::snprintf(note, sizeof note, "wall %.4g vs %.4g ns; process CPU %.4g vs %.4g ns", ours, peer,
                          Pick(ta.processCpu, s), Pick(tb.processCpu, s));
            row.note = note;
        }
        Report(row);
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
    PrintSummary(reporter.all, pairs, statistic);
    return 0;
}

} // namespace velmor::bench

#define VELMOR_BENCH_MAIN(...) \
    int main(int argc, char** argv) { return velmor::bench::Main(argc, argv, __VA_ARGS__); }
#define VELMOR_BENCH_MAIN_MEDIAN(...) \
    int main(int argc, char** argv) { return velmor::bench::Main(argc, argv, __VA_ARGS__, velmor::bench::Statistic::Median); }
