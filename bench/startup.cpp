// Start-up time: `velmor-player exec` of an empty script (it quits in its first frame) beside
// `luajit -e ''`, each started 31 times in turn; the median start of each counts. A start that
// fails (any exit code but 0) stops the benchmark. Prints the ratio and its goal.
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

// Seconds from spawning `args` to its exit; a negative value when it fails.
double TimeOne(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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

} // namespace

int main() {
    char pattern[] = "/tmp/velmor-bench-startup-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string script = dir + "/empty.lua";
    std::ofstream(script) << "Engine.Quit()\n";
    const std::vector<std::string> player = {VELMOR_BINARY_DIR "/apps/velmor-player", "exec", script, "--frames", "10",
                                             "--data", dir + "/data", "--install", dir + "/install", "--log-level", "none"};
    const std::vector<std::string> luajit = {"luajit", "-e", ""};
    std::vector<double> oursRuns, peerRuns;
    for (int i = 0; i < 31; ++i) {
        const double a = TimeOne(player), b = TimeOne(luajit);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "%s failed to start or exited with an error\n", a < 0 ? "velmor-player" : "luajit");
            std::filesystem::remove_all(dir);
            return 1;
        }
        oursRuns.push_back(a);
        peerRuns.push_back(b);
    }
    std::filesystem::remove_all(dir);
    const double ours = Median(oursRuns), peer = Median(peerRuns);
    const double ratio = ours / peer;
    std::printf("velmor-player exec, empty script  %8.2f ms\n", ours * 1e3);
    std::printf("luajit -e ''                      %8.2f ms\n", peer * 1e3);
    char note[64];
    std::snprintf(note, sizeof note, "%.2f ms vs %.2f ms", ours * 1e3, peer * 1e3);
    velmor::bench::Report({"start-up, exec of an empty script", "luajit -e ''", ratio, 3.0, velmor::bench::Goal::AtMost, "x", note});
    return 0;
}
