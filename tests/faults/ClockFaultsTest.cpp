// Time scales that would never end a frame: infinite, NaN, negative, or merely huge. Bad
// scales are refused; a huge one runs a bounded number of fixed steps per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/Engine.h"
#include "support/EngineFixture.h"

namespace velmor::test {
namespace {

using namespace platform;

class FixedCounter : public Component {
public:
    int steps = 0;

protected:
    void OnFixedUpdate() override { ++steps; }
};

TEST(ClockFaults, NonFiniteAndNegativeScalesAreRefused) {
    Clock clock;
    clock.SetTimeScale(2);
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::nan(""), -0.5}) {
        EXPECT_THROW(clock.SetTimeScale(bad), std::invalid_argument) << bad;
        EXPECT_EQ(clock.TimeScale(), 2) << "the scale stays";
    }
    clock.SetTimeScale(0);
    EXPECT_EQ(clock.TimeScale(), 0);
}

TEST(ClockFaults, AHugeScaleRunsABoundedNumberOfFixedStepsPerFrame) {
    TempDir dir;
    Engine engine(TestEngineOptions(dir, RuntimePlatform::LinuxPlayer));
    auto* counter = engine.GetScene().CreateObject("c")->AddComponent<FixedCounter>();
    engine.Step();
    engine.Time().SetTimeScale(1e6);
    engine.StepFrames(3);
    EXPECT_LE(counter->steps, 3 * Clock::kMaxFixedStepsPerFrame);
    EXPECT_GT(counter->steps, 0);
    engine.Time().SetTimeScale(1);
    const int before = counter->steps;
    engine.StepFrames(60); // one second of frames: about 50 steps of 0.02 s, no backlog left over
    EXPECT_LE(counter->steps - before, 51);
    EXPECT_GE(counter->steps - before, 49);
}

} // namespace
} // namespace velmor::test
