// The timer manager on the engine's repeated call by name, fixed clock at 30 frames a second.
#include <gtest/gtest.h>

#include <functional>

#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/resources/TimerManager.h"
#include "support/AppFixture.h"

namespace velmor {
namespace {

// A target that counts its updates and may act inside them.
class Ticker : public platform::Component, public ITimerBehaviour {
public:
    void TimerUpdate() override {
        ++updates;
        if (during) during();
    }
    int updates = 0;
    std::function<void()> during;
};

class TimerManagerTest : public test::AppTest {
protected:
    void SetUp() override {
        MakeApp();
        engine().Time().SetFrameDuration(1.0 / 30);
        tm = StartManager<TimerManager>(ManagerName::Timer);
        ASSERT_NE(tm, nullptr);
        engine().Step(); // start: StartTimer(1), the first run at once (on an empty list)
    }
    // An entry on a new ticker object.
    std::pair<TimerManager::Entry, Ticker*> Make(const std::string& label) {
        auto* t = scene().CreateObject(label)->AddComponent<Ticker>();
        return {std::make_shared<TimerInfo>(label, t), t};
    }
    // One run, called as the engine calls it.
    void Run() {
        tm->StopTimer();
        tm->StartTimer(1000); // the first call comes at once, the next one much later
        engine().Step();
    }
    TimerManager* tm = nullptr;
};

TEST_F(TimerManagerTest, RunsEveryIntervalFromStartUntilStopped) {
    auto [entry, ticker] = Make("a");
    EXPECT_FLOAT_EQ(tm->Interval(), 1.0f);
    EXPECT_TRUE(tm->IsInvoking(TimerManager::RunMethod));
    tm->AddTimerEvent(entry);
    engine().StepUntil([&] { return engine().Time().Time() >= 3.0 - 1e-9; }, 200);
    EXPECT_EQ(ticker->updates, 3) << "at 1, 2 and 3 seconds";
    EXPECT_EQ(entry->tick, 3);

    tm->SetInterval(0.25f);
    engine().StepFrames(15); // to 3.5 s
    EXPECT_EQ(ticker->updates, 3) << "setting Interval only stores it";
    tm->StartTimer(0.25f);
    engine().StepFrames(14); // the call at once, then a quarter second later
    EXPECT_EQ(ticker->updates, 5);
    tm->StopTimer();
    engine().StepFrames(60);
    EXPECT_EQ(ticker->updates, 5);
}

TEST_F(TimerManagerTest, PausedAndMarkedEntries) {
    auto [a, ta] = Make("a");
    auto [b, tb] = Make("b");
    auto [c, tc] = Make("c");
    tm->AddTimerEvent(a);
    tm->AddTimerEvent(b);
    tm->AddTimerEvent(c);
    tm->AddTimerEvent(a);
    ASSERT_EQ(tm->Objects().size(), 3u) << "an entry is held once";

    tm->StopTimerEvent(b);
    Run();
    EXPECT_EQ(a->tick, 1);
    EXPECT_EQ(b->tick, 0) << "paused: skipped";
    EXPECT_EQ(tm->Objects().size(), 3u) << "and kept";
    tm->ResumeTimerEvent(b);
    Run();
    EXPECT_EQ(b->tick, 1) << "resumed: advanced at the next run";

    // b marks c (further down) and a (already advanced in this run): c is skipped in this
    // run, both leave at its end.
    tb->during = [&] {
        tm->RemoveTimerEvent(c);
        tm->RemoveTimerEvent(a);
    };
    Run();
    EXPECT_EQ(a->tick, 3);
    EXPECT_EQ(b->tick, 2);
    EXPECT_EQ(c->tick, 2) << "marked before its turn: skipped";
    EXPECT_EQ(tc->updates, 2);
    ASSERT_EQ(tm->Objects().size(), 1u);
    EXPECT_EQ(tm->Objects()[0], b);

    // Back in the list, c keeps its mark: it leaves at the end of the next run unadvanced.
    tb->during = nullptr;
    tm->AddTimerEvent(c);
    Run();
    EXPECT_EQ(c->tick, 2);
    EXPECT_EQ(tm->Objects().size(), 1u);
}

TEST_F(TimerManagerTest, EntriesAddedDuringARunAreReachedInIt) {
    auto [a, ta] = Make("a");
    auto [late, tl] = Make("late");
    tm->AddTimerEvent(a);
    ta->during = [&, late = late] { tm->AddTimerEvent(late); };
    Run();
    EXPECT_EQ(late->tick, 1);
}

TEST_F(TimerManagerTest, TargetsThatCannotBeAdvancedAreSkipped) {
    auto plain = std::make_shared<TimerInfo>("plain", scene().CreateObject("p")->AddComponent<platform::Component>());
    auto [gone, tg] = Make("gone");
    auto none = std::make_shared<TimerInfo>("none", nullptr);
    tm->AddTimerEvent(plain);
    tm->AddTimerEvent(gone);
    tm->AddTimerEvent(none);
    tm->AddTimerEvent(nullptr);
    scene().DestroyImmediate(&tg->Owner());
    Run();
    EXPECT_EQ(plain->tick, 0);
    EXPECT_EQ(gone->tick, 0);
    EXPECT_EQ(none->tick, 0);
    EXPECT_EQ(tm->Objects().size(), 3u);

    // Entries the list does not hold are left as they are.
    auto [outside, to] = Make("outside");
    tm->RemoveTimerEvent(outside);
    tm->StopTimerEvent(outside);
    EXPECT_FALSE(outside->delete_);
    EXPECT_FALSE(outside->stop);
    outside->stop = true;
    tm->ResumeTimerEvent(outside);
    EXPECT_TRUE(outside->stop);
}

} // namespace
} // namespace velmor
