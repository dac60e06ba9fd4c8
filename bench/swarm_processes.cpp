// Bots in one process beside bots in processes of their own: the memory a bot costs and the
// messages a second the bots exchange with the bundled game server, for a 1,000-bot
// `velmor-player swarm` and for separate `velmor-player exec` processes, all running the same
// bot script (tools/soak/soak_bot.lua: echoes, bursts of pushes, resets and reconnects) for
// the same wall time.
//
// One exec process holds about 21 MB resident, most of it the player's code and libraries,
// so 1,000 of them do not fit a build machine beside its other work. The exec side runs a
// scaled-down count (200 by default), and a swarm of that same count runs as well: the ratios
// at equal counts are like for like; the 1,000-bot swarm is then set against the exec run's
// per-bot figures (its messages a second scaled up linearly, which flatters the processes).
//
// Memory: a swarm's peak resident memory (its high-water mark) over its bots. An exec run's
// peak of the summed proportional set size (PSS: each shared page split among the processes
// that map it) over its bots, sampled twice a second; beside it the summed peak RSS, which
// counts the shared pages once per process. Messages: what the game server counted received
// and sent, over the run's wall time from the first start to the last exit.
//
// The game server gets a processor of its own and the bots share up to 8 others (the swarm as
// that many worker threads), so both sides get the same machine. Every process started dies
// with the benchmark (PR_SET_PDEATHSIG) and is killed when a run fails, overruns or is stopped;
// a run is cut off 20 s past its bots' time, so the three runs take 45 s or so, 100 s at most.
//   build/bench/bench_swarm_processes [--exec-bots N] [--swarm-bots N] [--seconds S]
#include "Ratio.h"
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameServerProcess.h"

namespace {

volatile std::sig_atomic_t g_Stopped = 0;
void OnStopSignal(int) { g_Stopped = 1; }

const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";
const std::string kBotScript = VELMOR_SOURCE_DIR "/tools/soak/soak_bot.lua";

// A kB field ("Pss:", "VmRSS:") of a /proc file of the process; 0 once it is gone.
long ProcKb(pid_t pid, const char* file, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return 0;
}

// The processes of one run: started with their output in a file (or nowhere), reaped as they
// end with their peak RSS; whatever still runs is killed when the set goes.
class Processes {
public:
    struct Process {
        pid_t pid;
        bool ended = false;
        int status = 0;
        long peakRssKb = 0;
    };

    ~Processes() { KillAll(); }

    void Start(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int in = open("/dev/null", O_RDONLY), out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                      err = open("/dev/null", O_WRONLY);
            if (in < 0 || out < 0 || err < 0) _exit(127);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        m_List.push_back({pid});
    }

    // Reaps the processes that ended; how many still run.
    int Reap() {
        int running = 0;
        for (auto& p : m_List) {
            if (p.ended) continue;
            rusage usage{};
            if (wait4(p.pid, &p.status, WNOHANG, &usage) == p.pid) {
                p.ended = true;
                p.peakRssKb = usage.ru_maxrss;
            } else {
                ++running;
            }
        }
        return running;
    }

    void KillAll() {
        for (auto& p : m_List)
            if (!p.ended) kill(p.pid, SIGKILL);
        for (auto& p : m_List)
            if (!p.ended) {
                waitpid(p.pid, &p.status, 0);
                p.ended = true;
            }
    }

    const std::vector<Process>& List() const { return m_List; }

private:
    std::vector<Process> m_List;
};

struct RunResult {
    int bots = 0;
    double wallSeconds = 0;
    double peakPssSumKb = 0; // the largest sum over the run's processes at one sample
    double peakRssSumKb = 0; // the sum of each process's own peak
    unsigned long long serverIn = 0, serverOut = 0;
    std::string swarmSummary;

    double MessagesPerSecond() const { return double(serverIn + serverOut) / wallSeconds; }
    double PssPerBotMb() const { return peakPssSumKb / bots / 1024; }
    double RssPerBotMb() const { return peakRssSumKb / bots / 1024; }
};

class Bench {
public:
    Bench(int seconds) : m_Seconds(seconds) {
        char pattern[] = "/tmp/velmor-bench-swarm-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_Folder = pattern;
        // The server on one processor, the bots on up to 8 others (all of them on a small machine).
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> cpus;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
        m_ServerCpus = cpus.size() >= 3 ? std::vector<int>{cpus[0]} : cpus;
        m_BotCpus = cpus.size() >= 3 ? std::vector<int>(cpus.begin() + 1, cpus.begin() + std::min<size_t>(cpus.size(), 9)) : cpus;
    }
    ~Bench() {
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }

    int BotCpus() const { return int(m_BotCpus.size()); }

    RunResult Swarm(int bots) {
        const std::string summary = m_Folder + "/swarm-" + std::to_string(bots) + ".json";
        return Run(bots, [&](Processes& ps, int port) {
            ps.Start({kPlayer, "swarm", "--bots", std::to_string(bots), "--threads", std::to_string(m_BotCpus.size()), kBotScript,
                      "--json", "--no-progress", "--log-level", "none", "--timeout", std::to_string(m_Seconds + 15), "--data",
                      m_Folder + "/swarm-" + std::to_string(bots), "--", std::to_string(port), std::to_string(m_Seconds)},
                     summary);
        }, summary);
    }

    RunResult Exec(int bots) {
        return Run(bots, [&](Processes& ps, int port) {
            for (int i = 1; i <= bots; ++i)
                ps.Start({kPlayer, "exec", kBotScript, "--log-level", "none", "--timeout", std::to_string(m_Seconds + 15),
                          "--data", m_Folder + "/exec/bot-" + std::to_string(i), "--", std::to_string(port),
                          std::to_string(m_Seconds)});
        }, "");
    }

private:
    template <typename StartBots>
    RunResult Run(int bots, StartBots startBots, const std::string& summaryFile) {
        RunResult r;
        r.bots = bots;
        const std::string counts = m_Folder + "/server-" + std::to_string(m_Runs++) + ".txt";
        Pin(m_ServerCpus);
        velmor::testsupport::GameServerProcess server({"--count"}, counts);
        Pin(m_BotCpus);
        Processes ps;
        const auto started = std::chrono::steady_clock::now();
        const auto deadline = started + std::chrono::seconds(m_Seconds + 20);
        startBots(ps, server.Port());
        while (ps.Reap() > 0) {
            if (g_Stopped) throw std::runtime_error("stopped");
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("a run overran its time; its processes were killed");
            double pss = 0;
            for (const auto& p : ps.List())
                if (!p.ended) pss += double(ProcKb(p.pid, "smaps_rollup", "Pss:"));
            r.peakPssSumKb = std::max(r.peakPssSumKb, pss);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        int failed = 0;
        for (const auto& p : ps.List()) {
            r.peakRssSumKb += double(p.peakRssKb);
            failed += !(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0);
        }
        if (failed) throw std::runtime_error(std::to_string(failed) + " of the processes failed");
        server.Stop();
        std::ifstream in(counts);
        std::string line;
        std::getline(in, line);
        unsigned long long sessions = 0;
        if (std::sscanf(line.c_str(), "velmor-game-server: %llu connections, messages received %llu, sent %llu", &sessions,
                        &r.serverIn, &r.serverOut) != 3)
            throw std::runtime_error("the game server printed no count: '" + line + "'");
        if (!summaryFile.empty()) {
            std::ifstream s(summaryFile);
            std::stringstream text;
            text << s.rdbuf();
            r.swarmSummary = text.str();
        }
        return r;
    }

    static void Pin(const std::vector<int>& cpus) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : cpus) CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
    }

    int m_Seconds;
    int m_Runs = 0;
    std::string m_Folder;
    std::vector<int> m_ServerCpus, m_BotCpus;
};

void Print(const char* label, const RunResult& r) {
    std::printf("%-34s %5d bots %6.2f s  %9.0f msg/s (%llu in, %llu out)  PSS %7.2f MiB/bot  peak RSS %7.2f MiB/bot\n", label, r.bots,
                r.wallSeconds, r.MessagesPerSecond(), r.serverIn, r.serverOut, r.PssPerBotMb(), r.RssPerBotMb());
}

void Summary(const std::string& work, const std::string& ours, const std::string& peer, double ratio, const char* what) {
    velmor::bench::Report({work, peer, ratio, 0, velmor::bench::Goal::None, "x", ours, what});
}

std::string Figure(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    int execBots = 200, swarmBots = 1000, seconds = 12;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (value <= 0) return std::fprintf(stderr, "%s needs a number above 0\n", flag.c_str()), 2;
        if (flag == "--exec-bots") execBots = value;
        else if (flag == "--swarm-bots") swarmBots = value;
        else if (flag == "--seconds") seconds = value;
        else return std::fprintf(stderr, "usage: %s [--exec-bots N] [--swarm-bots N] [--seconds S]\n", argv[0]), 2;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    try {
        Bench bench(seconds);
        std::printf("bots run %s for %d s against velmor-game-server; %d processors for the bots\n", kBotScript.c_str(),
                    seconds, bench.BotCpus());
        const RunResult small = bench.Swarm(execBots);
        Print("swarm, one process", small);
        const RunResult exec = bench.Exec(execBots);
        Print("exec, one process a bot", exec);
        const RunResult big = bench.Swarm(swarmBots);
        Print("swarm, one process", big);
        // The swarm's own count of its bots' messages must be the server's.
        for (const RunResult* r : {&small, &big}) {
            const auto j = nlohmann::json::parse(r->swarmSummary);
            const auto sent = j["messages"]["sent"].get<unsigned long long>(), received = j["messages"]["received"].get<unsigned long long>();
            std::printf("swarm of %d: its bots counted %llu sent, %llu received: %s\n", r->bots, sent, received,
                        sent == r->serverIn && received == r->serverOut ? "the server's count" : "NOT the server's count");
        }
        std::printf("the exec side is scaled down to %d processes (%d would need about %.1f GiB of RSS, %.1f GiB of PSS);\n"
                    "the %d-bot swarm is set against its per-bot memory and its messages a second times %.1f\n",
                    execBots, swarmBots, exec.RssPerBotMb() * swarmBots / 1024, exec.PssPerBotMb() * swarmBots / 1024,
                    swarmBots, double(swarmBots) / execBots);

        const std::string n = std::to_string(execBots), big_n = std::to_string(swarmBots);
        Summary("memory per bot, " + n + " bots: swarm peak RSS / exec PSS", Figure("swarm %.2f MiB/bot", small.RssPerBotMb()),
                Figure("exec PSS %.2f MiB/bot", exec.PssPerBotMb()), small.RssPerBotMb() / exec.PssPerBotMb(), "memory");
        Summary("memory per bot, " + n + " bots: swarm peak RSS / exec RSS", Figure("swarm %.2f MiB/bot", small.RssPerBotMb()),
                Figure("exec RSS %.2f MiB/bot", exec.RssPerBotMb()), small.RssPerBotMb() / exec.RssPerBotMb(), "memory");
        Summary("messages/s, " + n + " bots: swarm / exec", Figure("swarm %.0f msg/s", small.MessagesPerSecond()),
                Figure("exec %.0f msg/s", exec.MessagesPerSecond()), small.MessagesPerSecond() / exec.MessagesPerSecond(), "speed");
        Summary("memory per bot, " + big_n + "-bot swarm / " + n + " exec (PSS, scaled)",
                Figure("swarm %.2f MiB/bot", big.RssPerBotMb()), Figure("exec PSS %.2f MiB/bot", exec.PssPerBotMb()),
                big.RssPerBotMb() / exec.PssPerBotMb(), "memory");
        const double scaledExec = exec.MessagesPerSecond() * swarmBots / execBots;
        Summary("messages/s, " + big_n + "-bot swarm / " + n + " exec x" + Figure("%.0f", double(swarmBots) / execBots) +
                    " (scaled)",
                Figure("swarm %.0f msg/s", big.MessagesPerSecond()), Figure("exec %.0f msg/s", scaledExec),
                big.MessagesPerSecond() / scaledExec, "speed");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_swarm_processes: %s\n", e.what());
        return 1;
    }
    return 0;
}
