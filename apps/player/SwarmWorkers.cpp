// The swarm's bots in this process: each bot a whole application (its own context, Lua
// state, data folder and tag) on one worker thread from start to end. A worker runs one I/O
// reactor that its bots' sockets are registrations on; it starts its bots when their ramp time
// comes and steps a bot only when it has something to do (I/O arrived for it, a posted input,
// a frame of work, the end of a wait for real I/O, its deadline), so a bot that only waits
// for a reply costs nothing. It makes each bot's context current while it steps it, and
// records the bots' request-reply pairs in its own recorder.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>

#include <fmt/format.h>
#include <signal.h>

#include "BotFigures.h"
#include "LuaWatchdog.h"
#include "Session.h"
#include "StopSignals.h"
#include "SwarmPlan.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/devtools/inspector/Inspector.h"
#include "host/network/NetworkManager.h"
#include "host/scripting/LuaManager.h"
#include "platform/engine/Reactor.h"
#include "platform/lua/Errors.h"
#include "platform/lua/HookHub.h"

namespace velmor::player {

namespace {

using Clock = std::chrono::steady_clock;

// One bot: its options (own data folder and tag), its session, how it ended.
struct Bot {
    int index = 1, count = 1; // 1-based
    std::string script, scenario;
    PlayerOptions options;
    Clock::time_point startAt;
    std::optional<Clock::time_point> deadline; // --timeout: the watchdog's
    std::unique_ptr<Session> session;
    std::optional<int> exitCode;
    std::string stoppedBy; // the signal that the watchdog ended it at
    BotFigures figures;    // kept up to date only for the inspector's page
    bool watched = false;
    std::string failure;   // a resource it could not get (descriptors, memory): it ends alone
    bool queued = false, ended = false; // its worker's bookkeeping

    // Starts the application and the script; false when it ended at once (exitCode set).
    bool Start(LoadRecorder& recorder) {
        AppContext::Scope none(nullptr); // the bot's context is current only while it is stepped
        try {
            session = std::make_unique<Session>(options, /*bootGame=*/false);
        } catch (const std::exception& e) {
            failure = e.what();
            exitCode = exit_code::Failed;
            return false;
        }
        session->SetScheduled(true);
        session->Engine().SetReactorPolledOutside(true); // the worker polls it for all its bots
        BotState& state = session->Bot();
        state.index = index;
        state.count = count;
        state.recorder = &recorder;
        session->EndAtScriptExit();
        AppContext::Scope mine(&session->App());
        session->StartApplication();
        auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        if (options.timeout > 0) deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeout));
        std::optional<LuaWatch> watch;
        try {
            if (!lua || !lua->GetLuaState()) throw std::runtime_error("the Lua manager did not start");
            // Bots run interpreted. Each state would compile traces of its own (a warm-up every
            // bot pays again, and code memory), and every state with compiled code registers
            // it with the C++ unwinder, which then searches all of them, under one lock, for
            // every error raised in any bot: a cost that grows with the swarm.
            platform::lua::HooksOf(lua->GetLuaState()->L()).KeepCompilerOff();
            // The collector starts its next cycle as soon as one ends: a bot's heap is mostly
            // its bindings, and letting it grow to twice that before each cycle (the default
            // pause) made a busy bot's heap twice its live size (at 1,000 bots 793 MiB against
            // 527 MiB). A script may set its own (collectgarbage "setpause").
            lua_gc(lua->GetLuaState()->L(), LUA_GCSETPAUSE, 100);
            if (deadline) {
                LuaWatch::Arm(lua->GetLuaState()->L());
                watch.emplace(*deadline);
            }
            lua->StartEntryScript(script, options.scriptArgs);
        } catch (const platform::lua::LuaException& e) {
            if (watch && watch->Fired()) exitCode = CutShort();
            else if (session->ExitedByScript()) exitCode = session->Engine().ExitCode(); // os.exit as the script started
            else {
                session->ReportScriptError(e.what());
                exitCode = exit_code::Failed;
            }
            return false;
        } catch (const std::exception& e) {
            failure = e.what(); // the script file could not be opened, a descriptor was missing
            exitCode = exit_code::Failed;
            return false;
        }
        session->BeginRun();
        figures.state = BotFigures::Running;
        return true;
    }

    // Steps one frame when the bot may; true once it has ended.
    bool Step() {
        AppContext::Scope mine(&session->App());
        std::optional<LuaWatch> watch;
        if (deadline) watch.emplace(*deadline);
        auto code = session->Advance();
        if (watch && watch->Fired()) code = CutShort();
        if (code) exitCode = *code;
        else if (watched) Measure();
        return code.has_value();
    }

    void Measure() {
        figures.frames = session->Engine().Time().FrameCount();
        figures.pairs = session->Bot().pairs;
        if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) {
            figures.sent = net->SentMessages();
            figures.received = net->ReceivedMessages();
        }
    }

    // The watchdog's hook cut a script short: the bot ends at the signal or the limit.
    int CutShort() {
        if (const int signal = StopSignal()) {
            stoppedBy = StoppedBy(signal);
            return StopExitCode(signal);
        }
        return session->ReachLimit("--timeout");
    }

    BotResult Finish(LoadRecorder& recorder) {
        if (!session) {
            recorder.Error();
            figures.End(false, failure);
            return BotResult::Without(index, options.tag, scenario, exit_code::Failed, failure);
        }
        BotResult r;
        r.index = index;
        r.tag = options.tag;
        r.scenario = scenario;
        r.exitCode = exitCode.value_or(exit_code::Failed);
        if (!r.Passed()) {
            r.reason = !failure.empty() ? failure : stoppedBy.empty() ? session->EndReason() : stoppedBy;
            if (r.reason.empty() && session->ExitedByScript()) r.reason = fmt::format("os.exit({})", r.exitCode);
            if (r.reason.empty()) {
                const int signal = StopSignal();
                r.reason = signal && r.exitCode == StopExitCode(signal) ? StoppedBy(signal) : "exit " + std::to_string(r.exitCode);
            }
            r.traceback = session->EndReport();
            recorder.Error();
        }
        {
            AppContext::Scope mine(&session->App());
            if (watched) Measure();
            figures.End(r.Passed(), r.reason);
            if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) {
                r.sent = net->SentMessages();
                r.received = net->ReceivedMessages();
            }
            for (const auto& [key, began] : session->Bot().open) recorder.Unended(key, 1);
            session.reset(); // the normal shut-down, on this thread
        }
        return r;
    }
};

struct SharedRun {
    std::vector<std::unique_ptr<Bot>> bots; // alive until the run ends (the inspector's page reads them)
    std::mutex mutex; // guards report
    ShardReport report;
    SharedSeries series;
    std::atomic<int> done{0}, failed{0};
    std::unique_ptr<std::atomic<bool>[]> ended; // by bot of the range
    int first = 0;
};

// The most a worker sleeps in one poll: it looks at the stop signal this often.
constexpr double kLongestSleep = 0.05;

// A worker: starts its bots in turn (by their start time), steps each when it has work until
// each ends, reports each as it ends.
void Work(const std::vector<Bot*>& bots, SharedRun& run) {
    LoadRecorder recorder(run.series);
    platform::Reactor& reactor = platform::Reactor::ForThisThread();
    std::vector<Bot*> ready, stepping;
    struct Timed {
        Clock::time_point at;
        Bot* bot;
        bool operator>(const Timed& other) const { return at > other.at; }
    };
    std::priority_queue<Timed, std::vector<Timed>, std::greater<>> timed; // waits for real I/O, deadlines
    const auto wake = [&](Bot* bot) {
        if (bot->queued || bot->ended || !bot->session) return;
        bot->queued = true;
        ready.push_back(bot);
    };
    auto finish = [&](Bot& bot) {
        bot.ended = true;
        BotResult r = bot.Finish(recorder);
        if (!r.Passed()) run.failed.fetch_add(1);
        std::lock_guard lock(run.mutex);
        run.report.AddBot(r);
        run.ended[static_cast<size_t>(bot.index - 1 - run.first)] = true;
        run.done.fetch_add(1);
    };
    std::size_t live = 0;
    bool stopping = false;
    size_t next = 0; // bots are in the order of their start times
    while (next < bots.size() || live > 0) {
        const auto now = Clock::now();
        for (; next < bots.size() && (bots[next]->startAt <= now || StopSignal()); ++next) {
            Bot& bot = *bots[next];
            if (const int signal = StopSignal()) {
                // Stopped before its turn came: it ends as it is, never started.
                const BotResult r = BotResult::Without(bot.index, bot.options.tag, bot.scenario, StopExitCode(signal), StoppedBy(signal) + " before it started");
                recorder.Error();
                run.failed.fetch_add(1);
                bot.ended = true;
                std::lock_guard lock(run.mutex);
                run.report.AddBot(r);
                run.ended[static_cast<size_t>(bot.index - 1 - run.first)] = true;
                run.done.fetch_add(1);
                continue;
            }
            if (!bot.Start(recorder)) {
                finish(bot);
                continue;
            }
            ++live;
            bot.session->Engine().SetWorkListener([&wake, &bot] { wake(&bot); });
            if (bot.deadline) timed.push({*bot.deadline, &bot});
            wake(&bot);
        }
        if (!stopping && StopSignal()) {
            stopping = true; // every bot steps once more and ends
            for (Bot* bot : bots) wake(bot);
        }
        for (; !timed.empty() && timed.top().at <= now; timed.pop()) wake(timed.top().bot);
        stepping.swap(ready);
        for (Bot* bot : stepping) {
            bot->queued = false;
            if (bot->ended) continue;
            // The fixed clock waits for real I/O in flight: the others step meanwhile.
            const double delay = [&] {
                AppContext::Scope mine(&bot->session->App());
                return bot->session->Engine().DelayBeforeNextFrame();
            }();
            if (delay > 0 && !stopping) {
                timed.push({now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)), bot});
                continue;
            }
            if (bot->Step()) {
                finish(*bot);
                --live;
                continue;
            }
            AppContext::Scope mine(&bot->session->App());
            if (stopping || bot->session->WantsFrame()) wake(bot);
        }
        stepping.clear();
        // Nothing to step: sleep in the reactor until I/O, the first timed wake or the next start.
        double timeout = 0;
        if (ready.empty()) {
            auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kLongestSleep));
            if (!timed.empty()) until = std::min(until, timed.top().at);
            if (next < bots.size()) until = std::min(until, bots[next]->startAt);
            timeout = std::max(0.0, std::chrono::duration<double>(until - Clock::now()).count());
        }
        reactor.Poll(timeout); // handlers and posts wake the bots they are for
    }
    std::lock_guard lock(run.mutex);
    run.report.AddLatencies(recorder.Keys());
    recorder.Flush();
}

// Descriptors: a bot holds a socket and its log file; the soft limit goes up to the hard one
// so a large swarm is not cut off at 1,024. A bot that still finds none fails alone.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// --inspect on a swarm: a page of its bots, their state and figures.
std::unique_ptr<devtools::Inspector> InspectSwarm(const PlayerOptions& options, const std::shared_ptr<SharedRun>& run) {
    auto inspector = std::make_unique<devtools::Inspector>(devtools::ParseInspectorAddress(options.inspect, options.inspectAny), [run] {
        auto all = nlohmann::json::array();
        for (const auto& bot : run->bots) all.push_back(bot->figures.Json(bot->options.tag));
        return all;
    });
    fmt::print(stderr, "velmor-player: inspector at {} (the swarm's bots)\n", inspector->Url());
    return inspector;
}

} // namespace

std::string StoppedBy(int signal) {
    return signal == SIGINT ? "stopped by SIGINT" : signal == SIGTERM ? "stopped by SIGTERM" : "stopped by signal " + std::to_string(signal);
}

BotsRun RunBots(const SwarmPlan& plan, Clock::time_point start) {
    const int size = plan.range.Size();
    const int threads = std::max(1, std::min(size, plan.threads));
    // Shared with the workers: a worker given up on may still run while the process leaves.
    const auto shared = std::make_shared<SharedRun>();
    SharedRun& run = *shared;
    RaiseDescriptorLimit();
    std::vector<std::vector<Bot*>> shares(static_cast<size_t>(threads));
    for (int i = plan.range.first; i < plan.range.end; ++i) {
        auto bot = std::make_unique<Bot>();
        bot->watched = !plan.options.inspect.empty();
        bot->options = plan.options;
        bot->options.settingsInMemory = true; // not three files a bot
        bot->index = i + 1;
        bot->count = plan.swarmBots;
        bot->script = plan.ScriptOf(i);
        if (plan.mixed) bot->scenario = bot->script;
        bot->options.tag = plan.TagOf(i);
        bot->options.dataFolder = plan.dataFolder + "/" + bot->options.tag;
        // The debugger and coverage follow the first bot only (docs/debugging.md).
        if (i != plan.range.first) {
            bot->options.debugPort.reset();
            bot->options.coverage.clear();
        }
        bot->startAt = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(plan.rampSeconds * i / plan.swarmBots));
        shares[static_cast<size_t>((i - plan.range.first) % threads)].push_back(bot.get());
        run.bots.push_back(std::move(bot));
    }
    std::unique_ptr<devtools::Inspector> inspector;
    if (!plan.options.inspect.empty()) inspector = InspectSwarm(plan.options, shared);
    run.first = plan.range.first;
    run.ended = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(size));
    std::vector<std::thread> pool;
    for (auto& share : shares)
        pool.emplace_back([shared, share = std::move(share)] { Work(share, *shared); });

    const auto wall = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // Bots that overrun the wall limit or a stop by more than the grace are given up on.
    const double lastDeadline = plan.options.timeout > 0 ? plan.rampSeconds + plan.options.timeout + kStopGraceSeconds : 0;
    std::optional<Clock::time_point> stopSeen;
    double nextReport = 1.0;
    bool abandon = false;
    while (run.done.load() < size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (plan.progress && wall() >= nextReport) {
            nextReport += 1.0;
            fmt::print(stderr, "swarm: {}/{} bots done, {} failed, {} s\n", run.done.load(), size, run.failed.load(), static_cast<int>(wall()));
        }
        if (StopSignal() && !stopSeen) stopSeen = Clock::now();
        const bool stopOverrun = stopSeen && std::chrono::duration<double>(Clock::now() - *stopSeen).count() > kStopGraceSeconds;
        if (stopOverrun || (lastDeadline > 0 && wall() > lastDeadline)) {
            abandon = true;
            break;
        }
    }
    BotsRun out;
    if (abandon) {
        std::lock_guard lock(run.mutex);
        out.report = run.report;
        const int signal = StopSignal();
        for (int i = 0; i < size; ++i) {
            if (run.ended[static_cast<size_t>(i)]) continue;
            const int index = plan.range.first + i;
            out.report.AddBot(BotResult::Without(index + 1, plan.TagOf(index), plan.mixed ? plan.ScriptOf(index) : "",
                                                 signal ? StopExitCode(signal) : exit_code::LimitReached,
                                                 fmt::format("did not end within {:g} s of the {}", kStopGraceSeconds, signal ? "stop" : "limit")));
        }
        std::lock_guard seriesLock(run.series.mutex);
        out.report.series = run.series.series;
        out.abandoned = true;
        for (auto& t : pool) t.detach();
    } else {
        for (auto& t : pool) t.join();
        out.report = std::move(run.report);
        out.report.series = std::move(run.series.series);
    }
    out.report.wallSeconds = wall();
    return out;
}

} // namespace velmor::player
