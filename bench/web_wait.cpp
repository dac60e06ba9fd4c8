// What waiting on a slow HTTP download costs: a server on loopback that trickles each body (a
// piece every PAUSE ms), and
//   - one `velmor-player exec` of bench/web_wait.lua whose only work is that download, on the
//     fixed clock and on the real-time clock: its CPU share of one core while it waits (the
//     download's CPU less that of the same download served at once, over the wait) and the
//     frames it stepped meanwhile (an engine waiting on the network sleeps in the kernel; the
//     goal is that of an exec waiting on a silent socket);
//   - a swarm whose every bot makes such a download: every bot must get its whole body, and
//     the swarm's CPU share of one core is printed beside it.
// The server is one thread with every connection: the bots' downloads all run at once.
//   build/bench/bench_web_wait [--pieces N] [--pause-ms MS] [--bots N]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Ratio.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using velmor::bench::Goal;
using velmor::bench::Fmt;
using velmor::bench::Report;

const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";
const std::string kScript = VELMOR_SOURCE_DIR "/bench/web_wait.lua";

// Answers every GET with a body of `pieces` x `chunk` bytes ('v'), its length announced, one
// piece per connection every `pauseMs` (0: all at once); closes a connection once its body is
// out.
class TrickleServer {
public:
    TrickleServer(int pieces, std::size_t chunk, int pauseMs) : m_Pieces(pieces), m_Chunk(chunk), m_PauseMs(pauseMs) {
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_Listen, 4096) != 0 ||
            getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("trickle server: cannot listen");
        m_Port = ntohs(a.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~TrickleServer() {
        m_Stop = true;
        m_Thread.join();
        for (auto& c : m_Conns) close(c.fd);
        close(m_Listen);
    }
    std::uint16_t Port() const { return m_Port; }
    int Finished() const { return m_Finished; }
    std::size_t BodyBytes() const { return std::size_t(m_Pieces) * m_Chunk; }

private:
    struct Conn {
        int fd;
        std::string request;
        int sent = -1; // pieces sent; -1 until the request is whole
        Clock::time_point next;
    };

    void Serve() {
        const std::string piece(m_Chunk, 'v');
        while (!m_Stop) {
            std::vector<pollfd> fds{{m_Listen, POLLIN, 0}};
            for (auto& c : m_Conns) fds.push_back({c.fd, short(c.sent < 0 ? POLLIN : 0), 0});
            poll(fds.data(), fds.size(), 5);
            for (int fd; (fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
                m_Conns.push_back({fd, {}, -1, {}});
            const auto now = Clock::now();
            for (auto it = m_Conns.begin(); it != m_Conns.end();) {
                Conn& c = *it;
                bool drop = false;
                if (c.sent < 0) {
                    char buf[4096];
                    const ssize_t n = read(c.fd, buf, sizeof buf);
                    if (n == 0) drop = true;
                    else if (n > 0) c.request.append(buf, std::size_t(n));
                    if (c.request.find("\r\n\r\n") != std::string::npos) {
                        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                                 "Content-Length: " + std::to_string(BodyBytes()) + "\r\nConnection: close\r\n\r\n";
                        Send(c.fd, head);
                        c.sent = 0;
                        c.next = now;
                    }
                } else if (now >= c.next) {
                    do Send(c.fd, piece); // a pause of 0: the whole body at once
                    while (++c.sent < m_Pieces && m_PauseMs == 0);
                    c.next = now + std::chrono::milliseconds(m_PauseMs);
                    if (c.sent == m_Pieces) {
                        ++m_Finished;
                        drop = true;
                    }
                }
                if (drop) {
                    close(c.fd);
                    it = m_Conns.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    static void Send(int fd, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n > 0) at += std::size_t(n);
            else if (errno != EAGAIN && errno != EINTR) return;
            else poll(nullptr, 0, 1);
        }
    }

    int m_Pieces;
    std::size_t m_Chunk;
    int m_PauseMs;
    int m_Listen = -1;
    std::uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Finished{0};
    std::vector<Conn> m_Conns;
    std::thread m_Thread;
};

struct Run {
    int exitCode = -1;
    double wall = 0, cpu = 0; // seconds
    std::string out;
};

// Runs `args` to its end; its standard output is kept, its CPU time read from its rusage.
Run RunChild(const std::vector<std::string>& args) {
    const std::string out = "/tmp/velmor-bench-web-" + std::to_string(getpid()) + ".out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run r;
    pid_t pid = -1;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn failed");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    r.out = s.str();
    std::remove(out.c_str());
    return r;
}

// The number after `key` in `text` ("frames 12"); -1 when absent.
double After(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + key.size(), nullptr);
}

} // namespace

int main(int argc, char** argv) {
    int pieces = 20, pauseMs = 150, bots = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--pieces") pieces = value;
        else if (flag == "--pause-ms") pauseMs = value;
        else if (flag == "--bots") bots = value;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::printf("bodies of %d pieces of 100 bytes, %d ms apart (%.1f s a download)\n", pieces, pauseMs,
                pieces * pauseMs / 1000.0);

    // The script's own figures cover the download alone, not the start-up; the same download
    // served at once gives what the transfer costs whatever its pace (the web library's set-up,
    // the body), and the rest is the waiting.
    const auto download = [&](int pause, bool realtime) {
        TrickleServer server(pieces, 100, pause);
        std::vector<std::string> args = {kPlayer, "exec", kScript, "--", "http://127.0.0.1:" + std::to_string(server.Port()) + "/slow",
                                         std::to_string(server.BodyBytes())};
        if (realtime) args.insert(args.begin() + 2, "--realtime");
        const Run r = RunChild(args);
        if (r.exitCode != 0 || r.out.find("whole") == std::string::npos)
            std::printf("exec failed (exit %d): %s\n", r.exitCode, r.out.c_str());
        return r;
    };
    for (const bool realtime : {false, true}) {
        const Run fast = download(0, realtime), slow = download(pauseMs, realtime);
        const double frames = After(slow.out, "frames ");
        const double cpu = After(slow.out, "cpu ") - After(fast.out, "cpu ");
        const double wall = After(slow.out, "wall ") - After(fast.out, "wall ");
        const bool whole = slow.exitCode == 0 && fast.exitCode == 0 && frames >= 0;
        const double share = whole ? 100.0 * std::max(cpu, 0.0) / wall : 100;
        Report({std::string("exec waiting on a trickling download, ") + (realtime ? "real-time clock" : "fixed clock"),
                "2% of one core", share, 2, Goal::AtMost, "%",
                Fmt("%.3f%% of one core (%.4f s CPU in %.2f s of waiting), %.0f frames stepped", share, cpu, wall, frames) +
                    Fmt("; served at once: %.4f s CPU, %.0f frames", After(fast.out, "cpu "), After(fast.out, "frames "))});
    }
    {
        TrickleServer server(pieces, 100, pauseMs);
        const Run r = RunChild({kPlayer, "swarm", "--bots", std::to_string(bots), kScript, "--no-progress", "--",
                                "http://127.0.0.1:" + std::to_string(server.Port()) + "/slow", std::to_string(server.BodyBytes())});
        const double passed = After(r.out, "bots, ");
        const double share = 100.0 * r.cpu / r.wall;
        Report({Fmt("swarm of %.0f bots, one trickling download each", bots), "every bot gets its whole body",
                passed / bots, 1.0, Goal::AtLeast, "x",
                Fmt("%.0f of %.0f passed (server finished %.0f) in %.2f s; %.1f%% of one core (%.2f s CPU)", passed, bots,
                    server.Finished(), r.wall, share, r.cpu)});
    }
    return 0;
}
