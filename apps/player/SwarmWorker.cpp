#include "SwarmWorker.h"

#include <chrono>
#include <queue>
#include <stdexcept>

#include "StopSignals.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/network/NetworkManager.h"
#include "host/scripting/LuaManager.h"
#include "platform/engine/Reactor.h"
#include "platform/lua/Errors.h"

namespace velmor::player {

bool SwarmBot::Start() {
    AppContext::Scope none(nullptr); // the bot's context is current only while it is stepped
    try {
        session = std::make_unique<Session>(options, /*bootGame=*/false);
        session->SetScheduled(true);
        // The worker polls the reactor once for all its bots.
        session->Engine().SetReactorPolledOutside(true);
        session->Bot().index = index;
        session->Bot().count = count;
        AppContext::Scope mine(&session->App());
        session->StartApplication();
        auto* lua = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        if (!lua || !lua->GetLuaState()) throw std::runtime_error("the Lua manager did not start");
        lua->StartEntryScript(script, options.scriptArgs);
    } catch (const platform::lua::LuaException& e) {
        session->ReportScriptError(e.what());
        exitCode = exit_code::Failed;
        return false;
    } catch (const std::exception& e) {
        // A resource the bot could not get (descriptors, memory) fails this bot alone.
        failure = e.what();
        exitCode = exit_code::Failed;
        return false;
    }
    session->BeginRun();
    figures.state = BotFigures::Running;
    return true;
}

bool SwarmBot::Step() {
    AppContext::Scope mine(&session->App());
    try {
        if (auto code = session->Advance()) {
            exitCode = *code;
            return true;
        }
        if (watched) Measure();
    } catch (const std::exception& e) {
        failure = e.what();
        exitCode = exit_code::Failed;
        return true;
    }
    return false;
}

void SwarmBot::Measure() {
    figures.frames = session->Engine().Time().FrameCount();
    figures.pairs = int64_t(session->Bot().latencies.size());
    if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) {
        figures.sent = net->SentMessages();
        figures.received = net->ReceivedMessages();
    }
}

BotResult SwarmBot::Finish() {
    BotResult r;
    r.index = index;
    r.tag = options.tag;
    r.exitCode = exitCode.value_or(exit_code::Failed);
    if (!session) {
        r.reason = failure.empty() ? "exit " + std::to_string(r.exitCode) : failure;
        figures.End(false, r.reason);
        return r;
    }
    r.tag = session->Bot().tag;
    if (!r.Passed())
        r.reason = !failure.empty() ? failure
                   : session->EndReason().empty() ? "exit " + std::to_string(r.exitCode)
                                                  : session->EndReason();
    AppContext::Scope mine(&session->App());
    if (watched) Measure();
    figures.End(r.Passed(), r.reason);
    if (auto* net = AppFacade::Instance().GetManager<NetworkManager>(ManagerName::Network)) {
        r.sent = net->SentMessages();
        r.received = net->ReceivedMessages();
    }
    r.latencies = session->Bot().latencies;
    session.reset(); // the normal shut-down, on this thread
    return r;
}

namespace {

// The most a worker sleeps in one poll: it looks at the stop signal this often.
constexpr double kLongestSleep = 0.05;

struct Timed {
    double at;
    SwarmBot* bot;
    bool operator>(const Timed& other) const { return at > other.at; }
};

} // namespace

void RunSwarmWorker(const std::vector<SwarmBot*>& bots, const std::function<void(BotResult)>& finished) {
    platform::Reactor& reactor = platform::Reactor::ForThisThread();
    const auto began = std::chrono::steady_clock::now();
    const auto wall = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };

    std::vector<SwarmBot*> ready, stepping;
    std::priority_queue<Timed, std::vector<Timed>, std::greater<>> timed; // starts, waits, time-outs
    const auto wake = [&](SwarmBot* bot) {
        if (bot->queued || bot->ended || !bot->session) return;
        bot->queued = true;
        ready.push_back(bot);
    };
    const auto end = [&](SwarmBot& bot) {
        bot.ended = true;
        finished(bot.Finish());
    };
    std::size_t live = bots.size();
    for (SwarmBot* bot : bots) timed.push({bot->startDelay, bot});
    bool stopping = false;

    while (live > 0) {
        double timeout = 0;
        if (ready.empty()) {
            timeout = kLongestSleep;
            if (!timed.empty()) timeout = std::min(timeout, std::max(0.0, timed.top().at - wall()));
        }
        reactor.Poll(timeout); // handlers and posts wake the bots they are for
        if (!stopping && StopSignal()) {
            stopping = true; // every bot steps once more and ends
            for (SwarmBot* bot : bots) wake(bot);
        }
        for (const double now = wall(); !timed.empty() && timed.top().at <= now;) {
            SwarmBot* bot = timed.top().bot;
            timed.pop();
            if (bot->ended) continue;
            if (bot->session) {
                wake(bot);
                continue;
            }
            if (!bot->Start()) {
                end(*bot);
                --live;
                continue;
            }
            bot->session->Engine().SetWorkListener([&wake, bot] { wake(bot); });
            if (bot->options.timeout > 0) timed.push({now + bot->options.timeout, bot});
            wake(bot);
        }
        stepping.swap(ready);
        for (SwarmBot* bot : stepping) {
            bot->queued = false;
            if (bot->ended) continue;
            // The fixed clock waits for real I/O in flight: another bot may step meanwhile.
            if (const double delay = bot->session->Engine().DelayBeforeNextFrame(); delay > 0 && !stopping) {
                timed.push({wall() + delay, bot});
                continue;
            }
            if (bot->Step()) {
                end(*bot);
                --live;
                continue;
            }
            AppContext::Scope mine(&bot->session->App());
            if (stopping || bot->session->WantsFrame()) wake(bot);
        }
        stepping.clear();
    }
}

} // namespace velmor::player
