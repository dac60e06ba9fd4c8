// Whole processes side by side with luajit, started in turn; the median run of each counts. A
// run that fails (any exit code but 0) stops the benchmark. Prints each ratio and its goal:
//   - start-up: `velmor-player exec` of an empty script (it quits in its first frame) in an
//     existing data folder, and by default (a fresh temporary data folder), beside `luajit -e ''`;
//   - line-by-line stdio: a script that sums the numbers of a 2,000,000-line file read from
//     standard input, beside the same script under luajit.
#include "Ratio.h"
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Seconds from spawning `args` (standard input from `input`, or none) to its exit; a negative
// value when it fails.
double TimeOne(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

double Median(std::vector<double> runs) {
    std::nth_element(runs.begin(), runs.begin() + long(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

struct Side {
    std::vector<std::string> args;
    std::string input = "/dev/null";
};

// The medians of `runs` turns of ours and the peer; false when a run failed.
bool Compare(const Side& ours, const Side& peer, int runs, double& oursMedian, double& peerMedian) {
    std::vector<double> oursRuns, peerRuns;
    for (int i = 0; i < runs; ++i) {
        const double a = TimeOne(ours.args, ours.input), b = TimeOne(peer.args, peer.input);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "%s failed to start or exited with an error\n", (a < 0 ? ours : peer).args[0].c_str());
            return false;
        }
        oursRuns.push_back(a);
        peerRuns.push_back(b);
    }
    oursMedian = Median(oursRuns);
    peerMedian = Median(peerRuns);
    return true;
}

void ReportRow(const char* work, const char* peerName, double ours, double peer, double goal) {
    std::printf("%-44s %8.2f ms\n%-44s %8.2f ms\n", work, ours * 1e3, peerName, peer * 1e3);
    char note[64];
    std::snprintf(note, sizeof note, "%.2f ms vs %.2f ms", ours * 1e3, peer * 1e3);
    velmor::bench::Report({work, peerName, ours / peer, goal, velmor::bench::Goal::AtMost, "x", note});
}

} // namespace

int main() {
    char pattern[] = "/tmp/velmor-bench-startup-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string script = dir + "/empty.lua";
    std::ofstream(script) << "Engine.Quit()\n";
    const std::string player = VELMOR_BINARY_DIR "/apps/velmor-player";
    const Side luajit{{"luajit", "-e", ""}};
    const Side existing{{player, "exec", script, "--frames", "10", "--data", dir + "/data", "--install", dir + "/install",
                         "--log-level", "none"}};
    const Side fresh{{player, "exec", "-e", "Engine.Quit(0)"}};

    // The sum file: the numbers 0 .. 1,999,999 scattered, one a line (about 14 MB).
    const std::string numbers = dir + "/numbers.txt";
    {
        std::FILE* f = std::fopen(numbers.c_str(), "w");
        for (unsigned long long i = 0; i < 2000000; ++i) std::fprintf(f, "%llu\n", i * 435761 % 2000000);
        std::fclose(f);
    }
    const std::string sum = dir + "/sum.lua";
    std::ofstream(sum) << "local s = 0\nfor line in io.lines() do s = s + tonumber(line) end\n"
                          "assert(s == 1999999000000)\nif Engine then Engine.Quit(0) end\n";
    const Side sumOurs{{player, "exec", sum}, numbers}, sumPeer{{"luajit", sum}, numbers};

    double a = 0, b = 0;
    bool ok = Compare(existing, luajit, 31, a, b);
    if (ok) ReportRow("start-up, exec of an empty script", "luajit -e ''", a, b, 3.0);
    ok = ok && Compare(fresh, luajit, 31, a, b);
    if (ok) ReportRow("start-up, exec, fresh temporary data folder", "luajit -e ''", a, b, 3.0);
    ok = ok && Compare(sumOurs, sumPeer, 11, a, b);
    if (ok) ReportRow("stdio, sum of a 2M-line file read by lines", "the same script under luajit", a, b, 1.05);
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
