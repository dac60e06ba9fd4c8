// The thread's I/O reactor and an engine's idle census: what counts as work for the next
// frame, and waiting in the reactor when there is none.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Reactor.h"
#include "support/EngineFixture.h"

using namespace velmor::platform;
using velmor::test::EngineTest;

namespace {

// Overrides no frame hook, so once its start has run it gives the engine nothing to do. The tests
// also use it to own routines, where the routine alone decides whether there is work.
class Plain : public Component {};

// Its OnUpdate makes every frame count as work until FrameIdle answers true. A test flips `idle`
// between two HasFrameWork calls, with no frame run in between, to show that the answer is asked
// for anew.
class Updating : public Component {
public:
    bool idle = false;
    bool FrameIdle() const override { return idle; }

protected:
    void OnUpdate() override {}
};

// Has no frame hook, only a method callable by name. The constructor defines "Tick" so that
// InvokeRepeating finds it, and FrameIdle here decides whether the pending call counts as work.
class Invoked : public Component {
public:
    bool idle = false;
    Invoked() { DefineMethod("Tick", [] {}); }
    bool FrameIdle() const override { return idle; }
};

// Suspends once and ends when resumed, so a single Step uses up all the work it stands for.
Routine WaitFrame() { co_await NextFrame{}; }
Routine WaitLong() { co_await WaitSeconds{100}; }

TEST(ReactorTest, ReadinessPostsAndWakeUpsReachThePollingThread) {
    Reactor& reactor = Reactor::ForThisThread();
    EXPECT_EQ(&reactor, &Reactor::ForThisThread()) << "one reactor per thread";
    // The counter starts at 0, and an eventfd is readable only above 0, so the first Poll finds
    // nothing until the write below.
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::vector<std::string> seen;
    {
        Reactor::Watch watch(reactor, fd, EPOLLIN, [&](std::uint32_t events) {
            if (events & EPOLLIN) seen.push_back("readable");
        });
        EXPECT_EQ(reactor.Poll(0), 0) << "nothing ready yet";
        const std::uint64_t one = 1;
        ASSERT_EQ(write(fd, &one, sizeof one), ssize_t(sizeof one));
        // The handler runs inside Poll on this thread, which is why `seen` can be read right after
        // it without a lock.
        EXPECT_EQ(reactor.Poll(1), 1);
        EXPECT_EQ(seen, std::vector<std::string>{"readable"});

        // A post from another thread cuts a long wait short and runs on this one.
        const auto mainThread = std::this_thread::get_id();
        // A default-made id equals that of no thread, so the loop below reads it as "not run yet".
        // The posted call writes it from within Poll on this thread, so the two never race.
        std::thread::id ranOn;
        std::thread other([&] { reactor.Post([&] { ranOn = std::this_thread::get_id(); }); });
        const auto begin = std::chrono::steady_clock::now();
        while (ranOn == std::thread::id()) reactor.Poll(10);
        other.join();
        EXPECT_EQ(ranOn, mainThread);
        // The limit is half of a single Poll's 10 seconds: a post that was queued but did not wake
        // the poll would come too late and fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    }
    // The watch has ended: readiness after it reaches no handler.
    const std::uint64_t one = 1;
    // Nobody has read the descriptor, so this takes its counter from 1 to 2 and signals it again.
    // A watch still registered would add a second entry to `seen`.
    ASSERT_EQ(write(fd, &one, sizeof one), ssize_t(sizeof one));
    reactor.Poll(0);
    EXPECT_EQ(seen.size(), 1u);
    close(fd);
}

TEST(ReactorTest, AWatchEndedByAnEarlierHandlerOfTheSameBatchIsNotCalled) {
    Reactor& reactor = Reactor::ForThisThread();
    // Both counters start at 1, so both descriptors are ready before the Poll and land in the same
    // batch.
    const int a = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC), b = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
    auto first = std::make_unique<Reactor::Watch>();
    auto second = std::make_unique<Reactor::Watch>();
    int calls = 0;
    // Whichever runs first ends the other one.
    first = std::make_unique<Reactor::Watch>(reactor, a, EPOLLIN, [&](std::uint32_t) { ++calls, second.reset(); });
    second = std::make_unique<Reactor::Watch>(reactor, b, EPOLLIN, [&](std::uint32_t) { ++calls, first.reset(); });
    reactor.Poll(0);
    // Which handler goes first is left open. Either way it has ended the other's watch by then,
    // and calling that one too would give 2.
    EXPECT_EQ(calls, 1);
    // One of these two is already empty, and resetting it again does nothing. The other must end
    // before its descriptor is closed, since the thread's reactor outlives this test.
    first.reset();
    second.reset();
    close(a);
    close(b);
}

TEST(ReactorTest, ATimerCutsAWaitShortRunsOnceAndMayBeMovedOrCancelled) {
    Reactor& reactor = Reactor::ForThisThread();
    int fired = 0;
    Reactor::Timer timer(reactor, [&] { ++fired; });
    timer.Arm(0.02);
    const auto begin = std::chrono::steady_clock::now();
    while (fired == 0 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(5)) reactor.Poll(-1);
    EXPECT_EQ(fired, 1) << "an endless wait ends at the deadline";
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(20));
    EXPECT_FALSE(timer.Armed());
    // Waits longer than the 0.02 seconds of the first Arm, so a timer that repeated would have
    // fired again by now.
    reactor.Poll(0.03);
    EXPECT_EQ(fired, 1) << "once per Arm";

    // Arming an armed timer replaces its deadline and adds no second one: the count stays 1, and
    // the 100 second deadline is gone once the timer has fired.
    timer.Arm(100);
    timer.Arm(0); // moved: due now
    EXPECT_EQ(reactor.TimerCount(), 1u);
    reactor.Poll(0);
    EXPECT_EQ(fired, 2);
    // Due at once, but cancelled before any Poll could run it, so `fired` stays at 2 and no timer
    // is left.
    timer.Arm(0);
    timer.Cancel();
    reactor.Poll(0);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(reactor.TimerCount(), 0u);
}

TEST(ReactorTest, ATimerHandlerMayEndAnotherDueTimerOrArmItselfForNow) {
    Reactor& reactor = Reactor::ForThisThread();
    std::vector<std::string> ran;
    auto second = std::make_unique<Reactor::Timer>(reactor, [&] { ran.push_back("second"); });
    // Declared before it is made because its handler arms it again through this variable.
    std::unique_ptr<Reactor::Timer> first;
    first = std::make_unique<Reactor::Timer>(reactor, [&] {
        ran.push_back("first");
        second.reset();
        first->Arm(0); // again "now": the next Poll, not this one
    });
    first->Arm(0);
    // One microsecond after the first, so the order is fixed. The sleep lets both deadlines pass,
    // so one Poll finds both due and the first handler ends a timer that was about to run.
    second->Arm(0.000001);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    reactor.Poll(0);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    reactor.Poll(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first"}));
    // The handler armed it again on its second run too, so it is still pending and is ended here,
    // not left to a later Poll.
    first.reset();
}

TEST(ReactorTest, ALevelTriggeredWatchHearsOfWhatIsLeftAtEveryPoll) {
    Reactor& reactor = Reactor::ForThisThread();
    // Starts at 1 and is never read, so it stays readable throughout. It is writable as well,
    // because the counter is far from its maximum.
    const int fd = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
    int edge = 0, level = 0;
    {
        Reactor::Watch watch(reactor, fd, EPOLLIN, [&](std::uint32_t) { ++level; }, Reactor::Trigger::Level);
        reactor.Poll(0);
        reactor.Poll(0);
        EXPECT_EQ(level, 2) << "nothing was read: it is still readable";
        watch.Change(EPOLLOUT);
        reactor.Poll(0);
        EXPECT_EQ(level, 3) << "writable now";
        watch.Change(0);
        reactor.Poll(0);
        EXPECT_EQ(level, 3) << "no events asked";
    }
    // The same descriptor with the default trigger. It was readable before the watch began, and
    // the first Poll still reports that; the second finds no change to report.
    Reactor::Watch watch(reactor, fd, EPOLLIN, [&](std::uint32_t) { ++edge; });
    reactor.Poll(0);
    reactor.Poll(0);
    EXPECT_EQ(edge, 1) << "edge-triggered: once until it changes";
    // The watch is still in scope, so it is ended by hand to keep it from outliving its
    // descriptor.
    watch.Reset();
    close(fd);
}

// What makes the next frame's work, on the fixed clock, case by case.
TEST_F(EngineTest, TheNextFrameHasWorkOnlyWhenSomethingWouldRun) {
    engine->Step();
    EXPECT_FALSE(engine->HasFrameWork()) << "an empty scene";
    auto* plain = scene().CreateObject("plain")->AddComponent<Plain>();
    EXPECT_TRUE(engine->HasFrameWork()) << "a component to start";
    engine->Step();
    EXPECT_FALSE(engine->HasFrameWork()) << "a started component without frame hooks";

    auto* updating = scene().CreateObject("updating")->AddComponent<Updating>();
    // Runs the new component's start, so that the hook is the only work left to find.
    engine->Step();
    EXPECT_TRUE(engine->HasFrameWork()) << "a frame hook";
    updating->idle = true;
    EXPECT_FALSE(engine->HasFrameWork()) << "a frame hook with nothing to do";

    // The routine runs up to its first wait inside this call, so it counts as work before any
    // Step. The updating component is idle by now and cannot be what is counted.
    plain->StartRoutine(WaitFrame());
    EXPECT_TRUE(engine->HasFrameWork()) << "a routine waiting a frame";
    engine->Step();
    EXPECT_FALSE(engine->HasFrameWork());
    // A request is finished by a busy frame hook: waiting for it is work only once it is done.
    struct Request {
        bool done = false;
        bool IsDone() const { return done; }
    } request;
    bool waited = false;
    // The lambda captures nothing and takes its data as parameters: the closure is a temporary
    // that dies after this statement, while the parameters live in the routine's own frame. They
    // refer to locals that outlast the wait.
    plain->StartRoutine([](const Request& r, bool& flag) -> Routine {
        co_await WaitFor(r);
        flag = true;
    }(request, waited));
    engine->Step();
    EXPECT_FALSE(engine->HasFrameWork()) << "a routine waiting for a request in flight";
    // No Step comes between this and the check, so the census must ask the request itself and not
    // rely on what the last frame saw.
    request.done = true;
    EXPECT_TRUE(engine->HasFrameWork()) << "the request is done";
    engine->Step();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(engine->HasFrameWork());

    plain->StartRoutine(WaitLong());
    EXPECT_TRUE(engine->HasFrameWork()) << "the fixed clock runs free towards a timer";

    bool busy = true;
    const auto hook = engine->AddFrameHook(Engine::HookPoint::EarlyFrame, [] {}, [&] { return busy; });
    EXPECT_TRUE(engine->HasFrameWork());
    engine->RemoveFrameHook(hook);
    const auto always = engine->AddFrameHook(Engine::HookPoint::EarlyFrame, [] {});
    EXPECT_TRUE(engine->HasFrameWork()) << "a hook that cannot tell always has work";
    engine->RemoveFrameHook(always);
}

TEST_F(EngineTest, APendingCallIsWorkUnlessItsComponentWouldDoNothing) {
    auto* invoked = scene().CreateObject("timer")->AddComponent<Invoked>();
    engine->Step();
    // The first call is due a second ahead and no Step follows, so "Tick" stays pending through
    // both checks and only `idle` changes the answer.
    invoked->InvokeRepeating("Tick", 1, 1);
    EXPECT_TRUE(engine->HasFrameWork());
    invoked->idle = true;
    EXPECT_FALSE(engine->HasFrameWork());
}

TEST(EngineIdleTest, OnTheRealTimeClockATimerIsADelayNotWork) {
    velmor::test::TempDir dir;
    auto options = velmor::test::TestEngineOptions(dir);
    options.clock = ClockKind::RealTime;
    Engine engine(options);
    auto* plain = engine.GetScene().CreateObject("plain")->AddComponent<Plain>();
    // Gets the component's start out of the way, which would otherwise count as work below.
    engine.Step();
    plain->StartRoutine(WaitLong());
    EXPECT_FALSE(engine.HasFrameWork());
    // The delay shrinks in real time from 100, so the range leaves the test up to a second to get
    // from starting the routine to here.
    EXPECT_GT(engine.NextTimerDelay(), 99);
    EXPECT_LE(engine.NextTimerDelay(), 100);
}

TEST_F(EngineTest, AnIdleEngineWaitsUntilInputIsPostedFromAnotherThread) {
    engine->Step();
    // An assertion that stops the test, because the waits below mean nothing if work is already
    // there.
    ASSERT_FALSE(engine->HasFrameWork());
    int notes = 0;
    engine->SetWorkListener([&] { ++notes; });
    EXPECT_FALSE(engine->WaitForWork(0.01)) << "nothing came";
    bool ran = false;
    // Only the posting happens on the other thread. The posted call itself waits for the Step
    // below, so `ran` is written and read on this thread.
    std::thread poster([&] { engine->PostInput([&] { ran = true; }); });
    const auto begin = std::chrono::steady_clock::now();
    bool woke = false;
    while (!woke && std::chrono::steady_clock::now() - begin < std::chrono::seconds(5)) woke = engine->WaitForWork(10);
    poster.join();
    EXPECT_TRUE(woke);
    // The wait that timed out must not have notified, so the post accounts for the one note.
    EXPECT_EQ(notes, 1) << "the scheduler heard of the work on the engine's thread";
    engine->Step();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(engine->HasFrameWork());
}

} // namespace
