// A swarm of 100, 1,000 and 10,000 bots in one process beside a plain C++ epoll client with as
// many connections, against the same bundled game server, one request in flight per bot or
// connection (a 15-byte echo, bench/swarm_echo.lua). Per size: request-replies a second (the
// server's own count over a window once every connection is open), CPU per request-reply,
// p50 / p99 latency, the swarm's peak memory per bot. Then the server's own ceiling (the C++
// client at 10,000 connections against 1 M a second) and bots that only wait: 1,000 bots
// holding a request to a server that never answers, and one `exec` script waiting on such a
// socket on either clock.
//
// The server gets half the processors as event loops (--threads), the swarm's workers and the
// client's threads the other half, so both sides of a row get the same machine.
//   build/bench/bench_swarm_scale [--sizes 100,1000,10000] [--seconds S] [--server-threads N]
//                                 [--client-threads N]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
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
#include "support/GameServerProcess.h"

// Measures request-reply throughput by difference: main starts one game server, and for each size
// runs PlainClient to its end and then Swarm, so the two never compete for the processors. Both
// open a Control connection after their load is up and divide the growth of the server's received
// count by the same kind of timed window. The swarm is a separate process held by Child, which
// reads its CPU and memory from /proc and must therefore still be running when asked. The waiting
// rows swap the game server for a SilentServer and let CoreShare turn a Child's CPU time into a
// percentage.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using velmor::bench::Goal;
using velmor::bench::Fmt;
using velmor::bench::Report;

// Child starts this with posix_spawn, which does not search PATH, so it has to be a path and not a
// bare command name.
const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";
const std::string kBot = VELMOR_SOURCE_DIR "/bench/swarm_echo.lua";

// The echo request: [15 0] [1 0] [11 0] "velmor-echo".
std::vector<std::uint8_t> EchoFrame() {
    // The length prefix does not count itself: 2 + 2 + 11 = 15, so the whole frame is 17 bytes.
    // PlainClient uses that total to tell when a reply is whole.
    std::vector<std::uint8_t> f = {15, 0, 1, 0, 11, 0};
    for (char c : std::string("velmor-echo")) f.push_back(static_cast<std::uint8_t>(c));
    return f;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Opens a blocking loopback connection and throws on failure; the caller owns the descriptor and
// closes it.
int Connect(std::uint16_t port) {
    // Close-on-exec keeps these sockets out of the child processes, which would otherwise hold the
    // connections open after this side closes them.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    const int one = 1;
    // Turns off Nagle's algorithm, so a 17-byte frame goes out at once and is not held back to be
    // merged with later data, which would show up as latency.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A blocking control connection to the server: its open connections and message counts.
class Control {
public:
    explicit Control(std::uint16_t port) : m_Fd(Connect(port)) {}
    ~Control() { close(m_Fd); }
    int Sessions() {
        const auto r = Ask(14);
        // The count is four bytes after the first two of the body, hence at least 6. A failed
        // exchange gives -1, which WaitForSessions treats as not there yet and asks again.
        return r.size() >= 6 ? int(Le(r, 2, 4)) : -1;
    }
    std::uint64_t Received() {
        const auto r = Ask(15);
        // Reads the first eight-byte number after the two leading bytes, and gives 0 when the
        // exchange fails. The value is a running total, so callers subtract two readings.
        return r.size() >= 18 ? Le(r, 2, 8) : 0;
    }

private:
    // Little-endian: the bytes 16, 39, 0, 0 give 16 + 39 * 256 = 10000. Callers check the size
    // first, since nothing here guards the index.
    static std::uint64_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t(b[at + std::size_t(i)]) << (8 * i);
        return v;
    }
    // One request and its answer, in step on the blocking socket. The request is a length of 2
    // followed by the id, low byte first, so id 14 goes out as 2, 0, 14, 0. The returned body
    // leaves out the length prefix and is empty when a write or read fails.
    std::vector<std::uint8_t> Ask(std::uint16_t id) {
        const std::uint8_t frame[4] = {2, 0, std::uint8_t(id), std::uint8_t(id >> 8)};
        if (write(m_Fd, frame, 4) != 4) return {};
        std::uint8_t head[2];
        if (!ReadAll(head, 2)) return {};
        std::vector<std::uint8_t> body(std::size_t(head[0]) | (std::size_t(head[1]) << 8));
        if (!ReadAll(body.data(), body.size())) return {};
        return body;
    }
    // TCP may deliver an answer in pieces, so this reads on until all n bytes are in. End of
    // stream and errors both give false; n of 0 succeeds without reading.
    bool ReadAll(std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t got = read(m_Fd, p, n);
            if (got <= 0) return false;
            p += got;
            n -= std::size_t(got);
        }
        return true;
    }
    int m_Fd;
};

// One side's result for one size. PlainClient leaves peakMiB at 0; only Swarm fills it.
struct Figures {
    double rate = 0;         // request-replies a second
    double cpuPerReply = 0;  // seconds
    double p50 = 0, p99 = 0; // seconds
    double peakMiB = 0;
};

// Reorders the caller's vector, which is harmless to a second call because the values stay the
// same. The index is q times the size, rounded down: 200 samples at 0.5 give index 100. The clamp
// keeps q = 1 inside the vector.
double Percentile(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// User plus system time of all threads of this process, children excluded. It suits PlainClient,
// whose threads run in here, while the swarm's time comes from Child::Cpu.
double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The peer: `connections` sockets over `threads` threads, each thread an epoll loop that sends
// the next request on a connection as soon as its reply is whole.
Figures PlainClient(std::uint16_t port, int connections, int threads, double seconds) {
    // Rate comes from the server's count, while CPU per reply and latencies come from the threads'
    // own counts. The threads run from before the window to after it, so the measured time has no
    // start-up or shutdown in it.
    const auto frame = EchoFrame();
    std::atomic<bool> measuring{false}, stop{false};
    std::atomic<std::uint64_t> replies{0};
    // One vector per thread, sized up front, so each thread appends to its own without a lock.
    // They may be read only after the join.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    std::atomic<int> ready{0};
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            struct Conn {
                int fd;
                Clock::time_point sent;
                std::size_t got = 0;
            };
            // The first threads take the remainder: 10 connections over 4 threads make 3, 3, 2 and
            // 2.
            const int mine = connections / threads + (t < connections % threads ? 1 : 0);
            std::vector<Conn> conns;
            const int ep = epoll_create1(EPOLL_CLOEXEC);
            for (int i = 0; i < mine; ++i) conns.push_back({Connect(port), {}});
            for (std::size_t i = 0; i < conns.size(); ++i) {
                epoll_event ev{EPOLLIN, {}};
                // The event carries the connection's index, which the loop below uses to find its
                // Conn again.
                ev.data.u64 = i;
                // Registered level-triggered, so bytes left unread raise another event; one read
                // per event is enough.
                epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
            }
            // A barrier: no thread sends until every thread has opened its connections, so the
            // load starts at full size.
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (auto& c : conns) {
                c.sent = Clock::now();
                // From here on each connection has exactly one request in flight, because the next
                // is written only after a whole reply.
                if (write(c.fd, frame.data(), frame.size()) != ssize_t(frame.size())) std::abort();
            }
            std::vector<epoll_event> events(256);
            std::uint8_t buf[256];
            std::uint64_t counted = 0;
            auto& lat = latencies[static_cast<std::size_t>(t)];
            while (!stop.load(std::memory_order_relaxed)) {
                // The 50 ms limit lets the thread notice stop even when no reply arrives.
                const int n = epoll_wait(ep, events.data(), int(events.size()), 50);
                // Read once per batch, so all replies of one epoll_wait are either counted or not.
                const bool on = measuring.load(std::memory_order_relaxed);
                for (int e = 0; e < n; ++e) {
                    Conn& c = conns[events[std::size_t(e)].data.u64];
                    const ssize_t got = read(c.fd, buf, sizeof buf);
                    if (got <= 0) continue;
                    // Replies can arrive split: 10 bytes leave got at 10 and wait, the next 7 make
                    // 17 and complete the reply.
                    c.got += std::size_t(got);
                    if (c.got < frame.size()) continue; // the reply is the request, echoed
                    c.got -= frame.size();
                    // One reading ends this request's latency and starts the next one's, which
                    // saves a clock call per reply.
                    const auto now = Clock::now();
                    if (on) {
                        ++counted;
                        lat.push_back(Seconds(now - c.sent));
                    }
                    c.sent = now;
                    if (write(c.fd, frame.data(), frame.size()) != ssize_t(frame.size())) std::abort();
                }
            }
            // Added once at the end, so the hot loop does not touch a shared counter.
            replies.fetch_add(counted);
            for (auto& c : conns) close(c.fd);
            close(ep);
        });
    }
    while (ready.load() < threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // warm up
    Control control(port);
    // The server's count is taken just before the clocks start, and again just after they stop, so
    // that count and wall time cover nearly the same span.
    const std::uint64_t before = control.Received();
    const double cpu0 = ProcessCpu();
    const auto t0 = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double wall = Seconds(Clock::now() - t0);
    const double cpu = ProcessCpu() - cpu0;
    const std::uint64_t served = control.Received() - before;
    stop = true;
    // The join makes replies and latencies complete; both are read only below it.
    for (auto& t : pool) t.join();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    Figures f;
    f.rate = double(served) / wall;
    // Guards the division when no reply was counted in the window.
    f.cpuPerReply = replies ? cpu / double(replies.load()) : 0;
    f.p50 = Percentile(all, 0.5);
    f.p99 = Percentile(all, 0.99);
    return f;
}

// A child process whose output goes to a file; it dies with the benchmark.
class Child {
public:
    // The argv pointers borrow the strings of args, which outlive the spawn call. Standard output
    // goes to a file emptied first, so an earlier run's text cannot be read as this one's.
    Child(const std::vector<std::string>& args, const std::string& out) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (m_Pid < 0) throw std::runtime_error("could not start " + args[0]);
    }
    ~Child() { Stop(SIGKILL); }
    pid_t Pid() const { return m_Pid; }
    // Sends the signal and blocks until the child has exited, so its output file is complete on
    // return. Resetting the pid makes a second call, such as the destructor's, do nothing instead
    // of signalling a reused pid.
    void Stop(int signal) {
        if (m_Pid <= 0) return;
        kill(m_Pid, signal);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }
    // CPU seconds used so far (user + system).
    double Cpu() const {
        std::ifstream in("/proc/" + std::to_string(m_Pid) + "/stat");
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name in parentheses may itself hold spaces or parentheses, so parsing starts
        // after the last one, at the state field.
        std::istringstream fields(s.substr(s.rfind(')') + 2));
        std::string skip;
        // Skips fields 3 to 13 of the stat line; 14 and 15 are user and system time in clock
        // ticks. At 100 ticks a second, 250 ticks are 2.5 s.
        for (int i = 0; i < 11; ++i) fields >> skip;
        double user = 0, system = 0;
        fields >> user >> system;
        return (user + system) / double(sysconf(_SC_CLK_TCK));
    }
    // The kernel's high-water mark of resident memory, given in kB: 204800 becomes 200 MiB. Ask
    // before Stop, as the /proc entry goes with the process.
    double PeakMiB() const {
        std::ifstream in("/proc/" + std::to_string(m_Pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
        return 0;
    }

private:
    pid_t m_Pid = -1;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A plain text search, not a parser: it takes the first match at any depth and needs the colon
// right after the closing quote. The 3 skips two quotes and the colon. A missing key gives 0.
double JsonNumber(const std::string& text, const std::string& key) {
    const auto at = text.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + key.size() + 3);
}

// Waits until the server counts `open` connections; false after `limit` seconds.
bool WaitForSessions(Control& control, int open, double limit) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    while (Clock::now() < end) {
        if (control.Sessions() >= open) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

Figures Swarm(std::uint16_t port, int bots, int threads, double seconds) {
    const std::string out = "/tmp/velmor-bench-swarm-" + std::to_string(getpid()) + ".json";
    Child swarm({kPlayer, "swarm", kBot, "--bots", std::to_string(bots), "--threads", std::to_string(threads), "--json",
                 "--no-progress", "--", std::to_string(port)},
                out);
    Control control(port);
    // The control connection is itself a session, hence one more than the bots. On a timeout the
    // exception unwinds through Child, whose destructor kills the swarm.
    if (!WaitForSessions(control, bots + 1, 120)) throw std::runtime_error("the swarm's bots did not all connect");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // warm up
    const std::uint64_t before = control.Received();
    const double cpu0 = swarm.Cpu();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = Seconds(Clock::now() - t0);
    const double cpu = swarm.Cpu() - cpu0;
    const std::uint64_t served = control.Received() - before;
    Figures f;
    // Read while the swarm still runs; after Stop there is no pid left to look up.
    f.peakMiB = swarm.PeakMiB();
    swarm.Stop(SIGINT); // every bot ends at the signal; the summary has the latencies
    const std::string summary = ReadText(out);
    std::remove(out.c_str());
    f.rate = double(served) / wall;
    f.cpuPerReply = served ? cpu / double(served) : 0;
    f.p50 = JsonNumber(summary, "p50");
    f.p99 = JsonNumber(summary, "p99");
    return f;
}

// A listener that accepts and never answers: what bots that only wait are measured against.
class SilentServer {
public:
    // Binds without naming a port, so the kernel picks a free one and getsockname reads it back.
    // The backlog of 4096 leaves room for 1,000 bots connecting at once.
    SilentServer() {
        m_Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_Fd, 4096) != 0 ||
            getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("silent server: cannot listen");
        m_Port = ntohs(a.sin_port);
        m_Thread = std::thread([this] {
            while (!m_Stop) {
                const int c = accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC);
                // Accepted sockets are kept open, so the clients see a silent peer and not a
                // closed connection.
                if (c >= 0) m_Accepted.push_back(c), ++m_Count;
            }
        });
    }
    ~SilentServer() {
        // Order matters: the flag is set first, then shutdown wakes the blocked accept, so the
        // thread finds the flag and leaves. Only after the join may m_Accepted be walked, and the
        // listener is closed last.
        m_Stop = true;
        shutdown(m_Fd, SHUT_RDWR);
        m_Thread.join();
        for (int c : m_Accepted) close(c);
        close(m_Fd);
    }
    std::uint16_t Port() const { return m_Port; }
    int Accepted() const { return m_Count; }

private:
    int m_Fd = -1;
    std::uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    // Kept beside the vector so that Accepted can be polled from another thread; the vector itself
    // has no lock.
    std::atomic<int> m_Count{0};
    std::vector<int> m_Accepted;
    std::thread m_Thread;
};

// CPU share of one core that `child` uses over `seconds`, once `ready` holds.
template <class Ready>
double CoreShare(Child& child, Ready&& ready, double seconds) {
    // The wait for ready is bounded at 60 s, after which the measurement goes ahead.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!ready() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the start-up is not idle
    const double cpu0 = child.Cpu();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Percent of a single core: 0.15 s of CPU over 3 s is 5. Several busy threads can bring it
    // above 100.
    return 100.0 * (child.Cpu() - cpu0) / Seconds(Clock::now() - t0);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {100, 1000, 10000};
    double seconds = 3;
    // hardware_concurrency may return 0 when the number is unknown; the floor of 2 gives each half
    // at least one thread. With 7 processors the server gets 3 and the clients 4.
    const int processors = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    int serverThreads = processors / 2, clientThreads = processors - processors / 2;
    // Flags are taken in pairs; a last flag without a value and unknown flags are passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--sizes") {
            sizes.clear();
            std::stringstream s(value);
            for (std::string part; std::getline(s, part, ',');) sizes.push_back(std::stoi(part));
        } else if (flag == "--seconds") seconds = std::stod(value);
        else if (flag == "--server-threads") serverThreads = std::stoi(value);
        else if (flag == "--client-threads") clientThreads = std::stoi(value);
    }
    // Asks the kernel to kill this benchmark when its own parent dies.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max; // the peer holds 10,000 sockets; its children inherit it
    setrlimit(RLIMIT_NOFILE, &limit);
    std::printf("server: %d event loops; swarm workers and client threads: %d; window %.1f s\n", serverThreads,
                clientThreads, seconds);

    velmor::testsupport::GameServerProcess server({"--threads", std::to_string(serverThreads)});
    Figures ceiling;
    for (int n : sizes) {
        // No more threads than connections, so none sits without work.
        const Figures peer = PlainClient(server.Port(), n, std::min(clientThreads, n), seconds);
        const Figures ours = Swarm(server.Port(), n, std::min(clientThreads, n), seconds);
        // Keeps the client's figures for the last size in the list, which is the largest only if
        // the list is ascending.
        if (n == sizes.back()) ceiling = peer;
        // Smaller sizes are reported without a goal.
        const bool goal = n >= 10000;
        const std::string note =
            Fmt("swarm %.0f/s, client %.0f/s; CPU per request-reply %.1f us vs %.1f us; p50 %.2f ms", ours.rate, peer.rate,
                ours.cpuPerReply * 1e6, peer.cpuPerReply * 1e6, ours.p50 * 1e3) +
            Fmt(" / p99 %.2f ms (client %.2f / %.2f ms)", ours.p99 * 1e3, peer.p50 * 1e3, peer.p99 * 1e3);
        Report({Fmt("swarm, %.0f bots: request-replies/s", n), Fmt("C++ epoll client, %.0f connections", n),
                ours.rate / peer.rate, 0.7, goal ? Goal::AtLeast : Goal::None, "x", note, "speed"});
        Report({Fmt("swarm, %.0f bots: peak memory per bot", n), "0.2 MiB a bot", ours.peakMiB / n, 0.2,
                goal ? Goal::AtMost : Goal::None, "MiB", Fmt("peak %.0f MiB", ours.peakMiB)});
        Report({Fmt("swarm, %.0f bots: CPU per request-reply", n), "C++ epoll client", ours.cpuPerReply / peer.cpuPerReply,
                0, Goal::None, "x", Fmt("%.1f us vs %.1f us", ours.cpuPerReply * 1e6, peer.cpuPerReply * 1e6), "time"});
    }
    Report({Fmt("game server: C++ client, %.0f connections", sizes.back()), "1 M request-replies/s", ceiling.rate / 1e6,
            1.0, sizes.back() >= 10000 ? Goal::AtLeast : Goal::None, "x", Fmt("%.0f/s", ceiling.rate)});

    {
        // Declared before the Child, so on any way out the swarm is destroyed first and the
        // listener after it.
        SilentServer silent;
        const std::string out = "/tmp/velmor-bench-idle-" + std::to_string(getpid()) + ".json";
        Child swarm({kPlayer, "swarm", kBot, "--bots", "1000", "--threads", std::to_string(clientThreads), "--json",
                     "--no-progress", "--", std::to_string(silent.Port())},
                    out);
        const double share = CoreShare(swarm, [&] { return silent.Accepted() >= 1000; }, seconds);
        swarm.Stop(SIGINT);
        std::remove(out.c_str());
        Report({"1,000 bots waiting on a silent server", "5% of one core", share, 5, Goal::AtMost, "%",
                Fmt("%.2f%% of one core", share)});
    }
    for (const bool realtime : {false, true}) {
        SilentServer silent;
        const std::string script = "/tmp/velmor-bench-wait-" + std::to_string(getpid()) + ".lua";
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before the child starts. Each pass rewrites it, because each SilentServer has its own
        // port.
        std::ofstream(script) << "Velmor.AppConst.SocketAddress = '127.0.0.1'\n"
                                 "Velmor.AppConst.SocketPort = " << silent.Port() << "\n"
                                 "local net = Velmor.LuaHelper.GetNetManager()\n"
                                 "Network = { OnSocket = function(id) if id == 101 then local b = Velmor.ByteBuffer.New()"
                                 " b:WriteShort(1) net:SendMessage(b) end end, Unload = function() end }\n"
                                 "net:SendConnect()\n";
        std::vector<std::string> args = {kPlayer, "exec", script};
        if (realtime) args.push_back("--realtime");
        Child exec(args, "/dev/null");
        const double share = CoreShare(exec, [&] { return silent.Accepted() >= 1; }, seconds);
        // The script never asks to quit, so the signal is what ends it.
        exec.Stop(SIGINT);
        std::remove(script.c_str());
        Report({std::string("exec waiting on a silent socket, ") + (realtime ? "real-time clock" : "fixed clock"),
                "2% of one core", share, 2, Goal::AtMost, "%", Fmt("%.2f%% of one core", share)});
    }
    return 0;
}
