// Message throughput from the game server over loopback, one figure per stage of the receive
// path, all in one run against the same server:
//   cut frames only     a plain C++ reader: recv() and FrameCutter, counting frames (the limit)
//   socket client       SocketClient (a registration on this thread's reactor, 8192-byte reads,
//                       framing, one ByteBuffer per message) + the queue, drained on this
//                       thread, reading an int and a string from each buffer
//   whole path          the application: NetworkManager's per-frame dispatch, "DispatchMessage",
//                       SocketCommand and the script function Network.OnSocket, which reads an
//                       int and a string from each buffer (frames stepped on the fixed clock)
//   pure LuaJIT peer    bench/lua_socket_chunked.lua: LuaSocket, 64 KiB chunks cut into frames
//                       in Lua, same decoding (what a good script author writes; the peer)
//   naive pure Lua      bench/lua_socket_reader.lua: two receive calls per frame (LuaJIT, Lua 5.1;
//                       a tenth of the stream, once)
//   velmor-player exec  bench/socket_exec.lua run by the player against the same sender, beside
//                       the LuaJIT peer (the end-to-end check)
// Then, without the network, where the main thread's time per event goes, over messages laid
// out as the socket client lays them out (views into one shared block): the same work written
// against the bare Lua C API (the limit for one call into Lua per event), the whole dispatch
// with the reads and with an empty Network.OnSocket, one Util::CallMethod with the code and a
// buffer to an empty script function, and the dispatch through the facade to a command that
// does nothing.
// Every stage streams the same messages, once per frame size (15 B: id 1001 with Int i and
// String "hello"; 100 B and 1 KiB: a longer string): N of 15 bytes, fewer of the larger sizes.
// Each figure is the median of R rounds (default 5); ours and the LuaJIT peer run by turns, one
// run of each per round, so a busy machine weighs on both alike; the ratios are of the medians.
// Beside each wall rate, the CPU time per message of the side measured (this process for the
// in-process stages, the child's for the player and the peer), and a row of its own against
// the peer's. Pinned (VELMOR_BENCH_PEER_CPU), both clients share this program's core by turns
// and the server runs on the other one.
//   bench_network_throughput [--messages N] [--rounds R] [--frames 15,100,1024] [--no-lua]
//                            [--breakdown-only]
#include "Ratio.h"
#include <arpa/inet.h>
#include <lua.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/app/HostAssembly.h"
#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ControllerCommand.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/core/NotiConst.h"
#include "host/core/Util.h"
#include "host/network/FrameCutter.h"
#include "host/network/NetworkManager.h"
#include "host/network/SocketClient.h"
#include "host/network/SocketCommand.h"
#include "host/scripting/LuaManager.h"
#include "platform/engine/Reactor.h"
#include "host/startup/FirstScene.h"
#include "support/GameServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kStream = 6, kItem = 1001, kEnd = 1002;

// Ask for `count` items of `frame` bytes each (15: Int i, String "hello").
std::vector<std::uint8_t> StreamRequest(std::int32_t count, int frame) {
    return {8, 0, kStream, 0, std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
            std::uint8_t(count >> 24), std::uint8_t(frame), std::uint8_t(frame >> 8)};
}

// One run: messages a second, and CPU seconds per message of the side measured.
struct Sample {
    double rate = 0;
    double cpu = 0;
};

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
// CPU time of this process's children that have ended (a child's own children included).
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// "  1.23x what" for the end of a line.
std::string RatioText(double ratio, const char* what) {
    char text[128];
    std::snprintf(text, sizeof text, "  %.2f%s", ratio, what);
    return text;
}

Sample CutFramesOnly(std::uint16_t port, std::int32_t count, int frame) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect failed");
    const auto request = StreamRequest(count, frame);
    const auto started = Clock::now();
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    if (send(fd, request.data(), request.size(), 0) != ssize_t(request.size())) throw std::runtime_error("send failed");
    velmor::FrameCutter cutter;
    std::vector<std::uint8_t> buf(64 * 1024);
    std::int64_t items = 0;
    bool done = false;
    while (!done) {
        const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) throw std::runtime_error("stream ended early");
        cutter.Feed(std::span<const std::uint8_t>(buf.data(), std::size_t(n)), [&](std::span<const std::uint8_t> p) {
            const unsigned id = p[0] | (p[1] << 8);
            if (id == kItem) ++items;
            else if (id == kEnd) done = true;
        });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    close(fd);
    if (items != count) throw std::runtime_error("lost messages");
    return {double(items) / seconds, cpu / double(items)};
}

Sample SocketClientPath(std::uint16_t port, std::int32_t count, int frame) {
    velmor::SocketEventQueue queue;
    velmor::SocketClient client(queue);
    client.OnRegister();
    client.ConnectServer("127.0.0.1", port);
    bool connected = false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The client is a registration on this thread's reactor: the thread polls it.
    velmor::platform::Reactor& reactor = velmor::platform::Reactor::ForThisThread();
    while (!connected && Clock::now() < deadline) {
        reactor.Poll(0.001);
        queue.Drain([&](velmor::SocketEvent& e) { connected |= e.code == 101; });
    }
    if (!connected) throw std::runtime_error("no connection");

    velmor::ByteBuffer request;
    request.WriteShort(kStream);
    request.WriteInt(count);
    request.WriteShort(static_cast<std::int16_t>(frame));
    const auto started = Clock::now();
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    client.SendMessage(request);
    std::int64_t items = 0, checksum = 0;
    bool done = false;
    while (!done) {
        queue.Drain([&](velmor::SocketEvent& e) {
            if (e.code == kItem) {
                checksum += e.data->ReadInt();
                checksum += std::int64_t(e.data->ReadStringView().size());
                ++items;
            } else if (e.code == kEnd) {
                done = true;
            } else if (e.code == 102 || e.code == 103) {
                throw std::runtime_error("connection lost");
            }
        });
        if (!done) reactor.Poll(0.01);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    if (items != count) throw std::runtime_error("lost messages");
    return {double(items) / seconds, cpu / double(items)};
}

const char* kOnSocket = R"(
Network = { items = 0, checksum = 0, done = false, connected = false }
function Network.OnSocket(code, buffer)
  if code == 1001 then
    local i, text = buffer:ReadInt(), buffer:ReadString()
    Network.items = Network.items + 1
    Network.checksum = Network.checksum + i + #text
  elseif code == 1002 then
    Network.done = true
  elseif code == 101 then
    Network.connected = true
  end
end
function Network.Done() return Network.done end
function Network.Connected() return Network.connected end
function Network.Reset() Network.items, Network.checksum, Network.done = 0, 0, false end
function Network.Items() return Network.items end
)";

// One application for every round: folders in a fresh temporary directory.
struct App {
    std::filesystem::path dir;
    std::unique_ptr<velmor::AppContext> context;
    velmor::LuaManager* lua = nullptr;
    velmor::NetworkManager* network = nullptr;

    explicit App(std::uint16_t port) {
        char pattern[] = "/tmp/velmor-bench-XXXXXX";
        dir = mkdtemp(pattern);
        velmor::platform::EngineOptions o;
        o.profile.installDataFolder = (dir / "install").string();
        o.profile.persistentDataFolder = (dir / "persistent").string();
        o.profile.packagedAssetFolder = (dir / "install/AppAssets").string();
        o.profile.workingDirectory = dir.string();
        context = std::make_unique<velmor::AppContext>(std::move(o));
        velmor::AssembleHost(*context);
        context->GetEngine().Log().SetConsoleLevel(3);
        context->State<velmor::LaunchSettings>().bootGame = false;
        velmor::BuildFirstScene(context->GetEngine().GetScene());
        context->GetEngine().Step();
        lua = velmor::AppFacade::Instance().GetManager<velmor::LuaManager>(velmor::ManagerName::Lua);
        network = velmor::AppFacade::Instance().GetManager<velmor::NetworkManager>(velmor::ManagerName::Network);
        lua->GetLuaState()->Start();
        lua->GetLuaState()->DoString(kOnSocket);
        velmor::AppConst::SetSocketAddress("127.0.0.1");
        velmor::AppConst::SetSocketPort(port);
        network->SendConnect();
        if (!StepUntil("Network.Connected")) throw std::runtime_error("no connection");
    }
    ~App() {
        context.reset();
        std::filesystem::remove_all(dir);
    }
    bool Ask(const char* fn) {
        auto r = lua->GetLuaState()->CallFunction(fn, {});
        return r && !r->empty() && (*r)[0].IsTruthy();
    }
    bool StepUntil(const char* fn) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!Ask(fn)) {
            if (Clock::now() > deadline) return false;
            context->GetEngine().Step();
        }
        return true;
    }
};

Sample WholePath(App& app, std::int32_t count, int frame) {
    app.lua->GetLuaState()->CallFunction("Network.Reset", {});
    velmor::ByteBuffer request;
    request.WriteShort(kStream);
    request.WriteInt(count);
    request.WriteShort(static_cast<std::int16_t>(frame));
    const auto started = Clock::now();
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    app.network->SendMessage(request);
    if (!app.StepUntil("Network.Done")) throw std::runtime_error("stream did not end");
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    auto items = app.lua->GetLuaState()->CallFunction("Network.Items", {});
    if (!items || items->empty() || (*items)[0].AsInteger() != count) throw std::runtime_error("lost messages");
    return {double(count) / seconds, cpu / double(count)};
}

struct NoCommand : velmor::ControllerCommand {
    void Execute(velmor::IMessage&) override {}
};

// `n` received messages as the socket client makes them: read-mode views into one block of
// bytes, each sharing the block's ownership, positioned behind the message id.
struct MessageBlock {
    velmor::ByteArray bytes;
    std::vector<velmor::ByteBuffer> buffers;
};
std::vector<std::shared_ptr<velmor::ByteBuffer>> ReceivedMessages(int n) {
    velmor::ByteBuffer w;
    w.WriteShort(kItem);
    w.WriteInt(5);
    w.WriteString("hello");
    const velmor::ByteArray one = w.ToBytes();
    auto block = std::make_shared<MessageBlock>();
    for (int i = 0; i < n; ++i) block->bytes.insert(block->bytes.end(), one.begin(), one.end());
    block->buffers.reserve(n);
    std::vector<std::shared_ptr<velmor::ByteBuffer>> out;
    for (int i = 0; i < n; ++i) {
        auto& b = block->buffers.emplace_back(velmor::ByteBuffer::View(block->bytes.data() + i * one.size(), one.size()));
        b.ReadShort();
        out.emplace_back(block, &b);
    }
    return out;
}

// Nanoseconds per event of one frame's dispatch of `n` queued messages, queued as the socket
// client queues them (runs of the frames of one 8192-byte read).
double DispatchNs(App& app, int n) {
    velmor::ByteBuffer w;
    w.WriteShort(15 - 2);
    w.WriteShort(kItem);
    w.WriteInt(5);
    w.WriteString("hello");
    const velmor::ByteArray frame = w.ToBytes();
    for (int left = n; left > 0;) {
        auto run = std::make_shared<velmor::MessageRun>();
        for (; left > 0 && run->bytes.size() + frame.size() <= velmor::SocketClient::MAX_READ; --left) {
            run->bytes.insert(run->bytes.end(), frame.begin(), frame.end());
            ++run->count;
        }
        velmor::NetworkManager::Events().AddRun(std::move(run));
    }
    const auto started = Clock::now();
    app.context->GetEngine().Step();
    return std::chrono::duration<double, std::nano>(Clock::now() - started).count() / n;
}

// The same main-thread work written against the bare Lua C API (the limit for a call into
// Lua per event): look up Network.OnSocket, push the code and a fresh userdata that owns the
// buffer (metatable with __gc and two C read functions), call, nothing else.
namespace bare {
using Owned = std::shared_ptr<velmor::ByteBuffer>;
velmor::ByteBuffer& Self(lua_State* L) { return **static_cast<Owned*>(lua_touserdata(L, 1)); }
int Gc(lua_State* L) {
    static_cast<Owned*>(lua_touserdata(L, 1))->~Owned();
    return 0;
}
int ReadInt(lua_State* L) {
    lua_pushinteger(L, Self(L).ReadInt());
    return 1;
}
int ReadString(lua_State* L) {
    const std::string_view s = Self(L).ReadStringView();
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}
} // namespace bare

double BareLuaNs(int n) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, kOnSocket);
    lua_newtable(L); // the metatable
    lua_pushcfunction(L, bare::Gc);
    lua_setfield(L, -2, "__gc");
    lua_newtable(L);
    lua_pushcfunction(L, bare::ReadInt);
    lua_setfield(L, -2, "ReadInt");
    lua_pushcfunction(L, bare::ReadString);
    lua_setfield(L, -2, "ReadString");
    lua_setfield(L, -2, "__index");
    const int meta = luaL_ref(L, LUA_REGISTRYINDEX);
    std::vector<bare::Owned> events = ReceivedMessages(n);
    const auto started = Clock::now();
    for (auto& b : events) {
        lua_getglobal(L, "Network");
        lua_getfield(L, -1, "OnSocket");
        lua_pushinteger(L, kItem);
        new (lua_newuserdata(L, sizeof(bare::Owned))) bare::Owned(std::move(b));
        lua_rawgeti(L, LUA_REGISTRYINDEX, meta);
        lua_setmetatable(L, -2);
        if (lua_pcall(L, 2, 0, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - started).count() / n;
    lua_close(L);
    return ns;
}

void Breakdown(App& app) {
    constexpr int n = 200000;
    std::printf("main thread per event (%d queued events, one frame):\n", n);
    std::printf("  %-50s %8.0f ns\n", "bare Lua C API, OnSocket reading int + string (limit)", BareLuaNs(n));
    std::printf("  %-50s %8.0f ns\n", "dispatch, Network.OnSocket reading int + string", DispatchNs(app, n));
    app.lua->GetLuaState()->DoString("Network.Reading, Network.OnSocket = Network.OnSocket, function() end");
    std::printf("  %-50s %8.0f ns\n", "dispatch, empty Network.OnSocket", DispatchNs(app, n));
    app.lua->GetLuaState()->DoString("Network.OnSocket = Network.Reading");
    app.lua->GetLuaState()->DoString("Network.Empty = function() end");
    auto buffer = std::make_shared<velmor::ByteBuffer>();
    using velmor::platform::lua::LuaValue;
    auto started = Clock::now();
    for (int i = 0; i < n; ++i) velmor::Util::CallMethod("Network", "Empty", {LuaValue(kItem), LuaValue::Object(buffer)});
    std::printf("  %-50s %8.0f ns\n", "Util::CallMethod(code, buffer) to an empty function",
                std::chrono::duration<double, std::nano>(Clock::now() - started).count() / n);
    velmor::AppFacade::Instance().RegisterCommand<NoCommand>(velmor::NotiConst::DISPATCH_MESSAGE);
    std::printf("  %-50s %8.0f ns\n", "dispatch to a command that does nothing", DispatchNs(app, n));
    velmor::AppFacade::Instance().RegisterCommand<velmor::SocketCommand>(velmor::NotiConst::DISPATCH_MESSAGE);
}

// Runs `command` and returns the msgs/s figure of its one-line report, with its CPU time per
// message (`count` of them): the "cpu" it reports over the stream, else the whole command's
// (start-up included); a rate of 0 when it fails.
Sample Report(const std::string& command, std::int32_t count) {
    const double cpu0 = ChildrenCpu();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return {};
    std::string out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) out += line;
    const int rc = pclose(p);
    const double cpu = ChildrenCpu() - cpu0;
    const auto at = out.rfind(" s: ");
    if (rc != 0 || at == std::string::npos) {
        std::fprintf(stderr, "  %s: %s", command.c_str(), out.c_str());
        return {};
    }
    const auto own = out.rfind("cpu ");
    const double streamed = own == std::string::npos ? cpu : std::strtod(out.c_str() + own + 4, nullptr);
    return {std::strtod(out.c_str() + at + 4, nullptr), streamed / double(count)};
}

// Runs a Lua reference script under `interpreter`; 0 when the interpreter or LuaSocket is missing.
Sample PureLua(const std::string& interpreter, const char* script, std::uint16_t port, std::int32_t count, int frame) {
    return Report(interpreter + " " VELMOR_SOURCE_DIR "/bench/" + script + " " + std::to_string(port) + " " +
                      std::to_string(count) + " " + std::to_string(frame),
                  count);
}

Sample PlayerExec(std::uint16_t port, std::int32_t count, int frame) {
    const std::string dir = std::filesystem::temp_directory_path() / "velmor-bench-exec-XXXXXX";
    std::vector<char> name(dir.begin(), dir.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return {};
    const Sample r = Report("VELMOR_BENCH_PORT=" + std::to_string(port) + " VELMOR_BENCH_COUNT=" + std::to_string(count) +
                                " VELMOR_BENCH_FRAME=" + std::to_string(frame) + " " VELMOR_BINARY_DIR
                                "/apps/velmor-player exec --data " + name.data() + "/data --install " + name.data() +
                                "/install --log-level none " VELMOR_SOURCE_DIR "/bench/socket_exec.lua",
                            count);
    std::filesystem::remove_all(name.data());
    return r;
}

// The figures of several repetitions: the median counts (a busy machine disturbs single runs
// either way), the spread is printed beside it. A failed run (rate 0) is left out.
struct Figures {
    std::vector<double> runs, cpu;
    void Add(Sample v) {
        if (v.rate <= 0) return;
        runs.push_back(v.rate);
        cpu.push_back(v.cpu);
    }
    static double MedianOf(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Median() const { return MedianOf(runs); }
    double CpuMedian() const { return MedianOf(cpu); } // seconds per message
    std::string Spread() const {
        if (runs.empty()) return "no run";
        const auto [lo, hi] = std::minmax_element(runs.begin(), runs.end());
        char text[128];
        std::snprintf(text, sizeof text, "median of %zu, %.0f..%.0f; %.0f ns CPU/msg", runs.size(), *lo, *hi, CpuMedian() * 1e9);
        return text;
    }
};

// Two rows per stage and size: the wall rate against the peer's (at least 1x), and the CPU
// time per message against the peer's (at most 1x).
void Summary(const std::string& work, const Figures& ours, const Figures& peer, const char* peerName) {
    if (ours.Median() <= 0 || peer.Median() <= 0) return;
    char note[160];
    std::snprintf(note, sizeof note, "%.0f vs %.0f msgs/s; CPU %.0f vs %.0f ns/msg", ours.Median(), peer.Median(),
                  ours.CpuMedian() * 1e9, peer.CpuMedian() * 1e9);
    using velmor::bench::Goal;
    velmor::bench::Report({work, peerName, ours.Median() / peer.Median(), 1.0, Goal::AtLeast, "x", note});
    velmor::bench::Report({work + ": CPU per message", peerName, ours.CpuMedian() / peer.CpuMedian(), 1.0, Goal::AtMost,
                           "x", note, "CPU time"});
}

Figures Repeat(int rounds, const std::function<Sample()>& run) {
    Figures f;
    for (int r = 0; r < rounds; ++r) f.Add(run());
    return f;
}

// Ours and the peer, one run of each per round, so that both see the same machine.
std::pair<Figures, Figures> Alternate(int rounds, const std::function<Sample()>& ours,
                                      const std::function<Sample()>& peer) {
    Figures a, b;
    for (int r = 0; r < rounds; ++r) {
        a.Add(ours());
        b.Add(peer());
    }
    return {a, b};
}

void Line(const char* name, const Figures& f, const std::string& tail = {}) {
    std::printf("  %-34s %12.0f msgs/s  (%s)%s\n", name, f.Median(), f.Spread().c_str(), tail.c_str());
}

// Pinned runs (VELMOR_BENCH_PEER_CPU set): this program, the player it starts and the pure-Lua
// client all run on this program's one core, by turns; the sender gets the other core, so
// neither client shares its core with the server.
std::unique_ptr<velmor::testsupport::GameServerProcess> StartServer() {
    const int peer = velmor::bench::PeerCpu();
    cpu_set_t mine;
    sched_getaffinity(0, sizeof mine, &mine);
    if (peer >= 0) {
        cpu_set_t other;
        CPU_ZERO(&other);
        CPU_SET(peer, &other);
        sched_setaffinity(0, sizeof other, &other); // the server inherits it
    }
    auto server = std::make_unique<velmor::testsupport::GameServerProcess>();
    if (peer >= 0) sched_setaffinity(0, sizeof mine, &mine);
    return server;
}

} // namespace

int main(int argc, char** argv) {
    std::int32_t count = 20000000;
    int rounds = 5;
    bool lua = true, breakdownOnly = false;
    std::vector<int> frames = {15, 100, 1024};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--messages" && i + 1 < argc) count = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--frames" && i + 1 < argc) {
            frames.clear();
            for (const char* p = argv[++i]; *p;) {
                char* end = nullptr;
                const long f = std::strtol(p, &end, 10);
                if (end == p || f < 15 || f > 65535) break;
                frames.push_back(int(f));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (a == "--no-lua") lua = false;
        else if (a == "--breakdown-only") breakdownOnly = true;
        else {
            std::fprintf(stderr, "usage: %s [--messages N] [--rounds R] [--frames 15,100,1024] [--no-lua] [--breakdown-only]\n", argv[0]);
            return 2;
        }
    }
    if (frames.empty()) {
        std::fprintf(stderr, "%s: --frames takes sizes from 15 to 65535 bytes, separated by commas\n", argv[0]);
        return 2;
    }
    const auto server = StartServer();
    const std::uint16_t port = server->Port();
    if (breakdownOnly) {
        App app(port);
        for (int r = 0; r < rounds; ++r) Breakdown(app);
        return 0;
    }
    std::printf("item messages (id 1001: Int, String) from velmor-game-server, %d rounds%s\n", rounds,
                velmor::bench::PeerCpu() >= 0 ? "; pinned: the clients on this core by turns, the server on another" : "");
    App app(port);
    for (const int frame : frames) {
        // Larger frames, fewer of them (never under a tenth): every size streams a fair amount.
        const std::int32_t n = std::max<std::int32_t>(std::int32_t(std::int64_t(count) * 15 / frame), std::max(count / 10, 1));
        std::printf("%d messages of %d-byte frames%s\n", n, frame, frame == 15 ? " (String \"hello\")" : "");
        const Figures limit = Repeat(rounds, [&] { return CutFramesOnly(port, n, frame); });
        Line("cut frames only (the limit)", limit);
        const Figures client = Repeat(rounds, [&] { return SocketClientPath(port, n, frame); });
        Line("socket client + queue + reads", client, RatioText(client.Median() / limit.Median(), "x of the limit"));
        const std::string size = " " + std::to_string(frame) + " B frames";
        const auto peerRun = [&] { return PureLua("luajit", "lua_socket_chunked.lua", port, n, frame); };
        if (!lua) {
            Line("whole path to Network.OnSocket", Repeat(rounds, [&] { return WholePath(app, n, frame); }));
            continue;
        }
        // In process, beside the peer on the same sender.
        const auto [whole, peer] = Alternate(rounds, [&] { return WholePath(app, n, frame); }, peerRun);
        Line("whole path to Network.OnSocket", whole, RatioText(whole.Median() / limit.Median(), "x of the limit"));
        if (peer.Median() > 0) {
            Line("pure LuaJIT peer, 64 KiB chunks", peer,
                 RatioText(whole.Median() / peer.Median(), "x: the whole path against it (goal >= 1.00x)"));
            Summary("socket to Network.OnSocket," + size + " (in process)", whole, peer, "pure LuaJIT, 64 KiB chunks");
        }
        // The naive readers are slow: a tenth of the stream, once, is enough to place them.
        for (const char* interpreter : {"luajit", "lua5.1"}) {
            if (frame != 15) break;
            const Figures r = Repeat(1, [&] {
                return PureLua(interpreter, "lua_socket_reader.lua", port, std::max(n / 10, 1), frame);
            });
            if (r.Median() > 0)
                Line((std::string("naive pure Lua (2 receives/frame), ") + interpreter).c_str(), r,
                     RatioText(whole.Median() / r.Median(), "x: the whole path against it"));
        }
        // End to end: the player as a user runs it, beside the peer on the same sender.
        const auto [exec, peer2] = Alternate(rounds, [&] { return PlayerExec(port, n, frame); }, peerRun);
        if (exec.Median() > 0 && peer2.Median() > 0) {
            Line("velmor-player exec, end to end", exec);
            Line("pure LuaJIT peer, same rounds", peer2,
                 RatioText(exec.Median() / peer2.Median(), "x: the player against it (goal >= 1.00x)"));
            Summary("socket end to end," + size + " (velmor-player exec)", exec, peer2, "pure LuaJIT, 64 KiB chunks");
        }
    }
    Breakdown(app);
    return 0;
}
