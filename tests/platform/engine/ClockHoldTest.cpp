// The fixed clock held to real time while real I/O is pending, and free otherwise.
#include <gtest/gtest.h>

#include "support/EngineFixture.h"

using namespace velmor::platform;
using velmor::test::EngineTest;

namespace {

class ClockHoldTest : public EngineTest {
protected:
    bool pending = false;
    int pendingAsks = -1; // when >= 0, the I/O is done after that many more asks
    void SetUp() override {
        engine->AddIoWatch([this] {
            if (pendingAsks == 0) pending = false;
            if (pendingAsks > 0) --pendingAsks;
            return pending;
        });
    }
    // Wall seconds taken by `frames` frames.
    double WallOf(int frames) {
        const double start = engine->Time().IoTime();
        engine->StepFrames(frames);
        return engine->Time().IoTime() - start;
    }
};

TEST_F(ClockHoldTest, VirtualTimeNeverRunsAheadOfRealTimeWhileIoIsPending) {
    engine->StepFrames(600); // ten virtual seconds ahead of the wall clock before the transfer starts
    pending = true;
    const double virtualStart = engine->Time().Time();
    const double wall = WallOf(15);
    const double advanced = engine->Time().Time() - virtualStart;
    EXPECT_NEAR(advanced, 15 * engine->Time().FrameDuration(), 1e-9) << "frames keep their fixed duration";
    EXPECT_GE(wall, advanced - 1e-3);
    EXPECT_EQ(engine->Time().FrameCount(), 615);
}

TEST_F(ClockHoldTest, AFrameWaitingForTheWallClockStartsOnceTheIoIsDone) {
    engine->Time().SetFrameDuration(60);
    engine->Step();
    pending = true;
    pendingAsks = 3; // done while the frame waits
    EXPECT_LT(WallOf(1), 30) << "the frame waited out its whole minute";
    EXPECT_FALSE(pending);
    EXPECT_EQ(engine->Time().FrameCount(), 2);
}

TEST_F(ClockHoldTest, NothingPendingOrTheHoldOffLeavesTheClockFree) {
    EXPECT_LT(WallOf(600), 1.0) << "ten virtual seconds in well under one of wall time";
    pending = true;
    engine->Time().SetHoldForIo(false);
    EXPECT_LT(WallOf(600), 1.0);
    EXPECT_EQ(engine->DelayBeforeNextFrame(), 0);
}

TEST_F(ClockHoldTest, TheDelayTellsASchedulerWhenTheNextFrameMayRun) {
    pending = true;
    engine->Step();
    const double delay = engine->DelayBeforeNextFrame();
    EXPECT_GT(delay, 0);
    EXPECT_LE(delay, engine->Time().FrameDuration() + 1e-9);
    pending = false;
    EXPECT_EQ(engine->DelayBeforeNextFrame(), 0);
}

} // namespace
