// Easing curves at known points, from each curve's closed form (not from the library that
// evaluates them), so a curve wired to the wrong name or a wrong formula shows here.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/tween/Easing.h"

namespace velmor::platform {
namespace {

// The expected value is a double, so the closed forms are computed more finely than the float
// results they are compared with.
struct Point {
    Ease ease;
    float t;
    double expected;
};

const double kPi = 3.14159265358979323846;

const Point kPoints[] = {
    {Ease::Linear, 0.3f, 0.3},
    {Ease::InQuad, 0.5f, 0.25},
    {Ease::OutQuad, 0.5f, 0.75},
    {Ease::InOutQuad, 0.25f, 0.125},
    {Ease::InOutQuad, 0.75f, 0.875},
    {Ease::InCubic, 0.5f, 0.125},
    {Ease::OutCubic, 0.5f, 0.875},
    {Ease::InOutCubic, 0.25f, 0.0625},
    {Ease::InQuart, 0.5f, 0.0625},
    {Ease::OutQuart, 0.5f, 0.9375},
    {Ease::InOutQuart, 0.25f, 0.03125},
    {Ease::InQuint, 0.5f, 0.03125},
    {Ease::OutQuint, 0.5f, 0.96875},
    {Ease::InOutQuint, 0.25f, 0.015625},
    {Ease::InSine, 0.5f, 1 - std::cos(kPi / 4)},
    {Ease::OutSine, 0.5f, std::sin(kPi / 4)},
    {Ease::InOutSine, 0.25f, (1 - std::cos(kPi / 4)) / 2},
    {Ease::InExpo, 0.5f, std::pow(2.0, -5)},
    {Ease::OutExpo, 0.5f, 1 - std::pow(2.0, -5)},
    {Ease::InOutExpo, 0.25f, std::pow(2.0, -5) / 2},
    {Ease::InCirc, 0.5f, 1 - std::sqrt(0.75)},
    {Ease::OutCirc, 0.5f, std::sqrt(0.75)},
    {Ease::InOutCirc, 0.25f, (1 - std::sqrt(0.75)) / 2},
    // back: s = 1.70158 (overshoots by 10%)
    {Ease::InBack, 0.5f, 0.25 * (2.70158 * 0.5 - 1.70158)},
    {Ease::OutBack, 0.5f, 1 + 0.25 * (-2.70158 * 0.5 + 1.70158)},
    {Ease::InOutBack, 0.25f, 0.5 * 0.25 * (3.5949095 * 0.5 - 2.5949095)},
    // elastic: period 0.3, amplitude 1
    {Ease::OutElastic, 0.5f, 1 + std::pow(2.0, -5) * std::sin((0.5 - 0.075) * 2 * kPi / 0.3)},
    {Ease::InElastic, 0.5f, -std::pow(2.0, -5) * std::sin((-0.5 - 0.075) * 2 * kPi / 0.3)},
    {Ease::InOutElastic, 0.25f, -0.5 * std::pow(2.0, -5) * std::sin((-0.5 - 0.1125) * 2 * kPi / 0.45)},
    // bounce: the 7.5625 parabolas of 2.75 segments
    {Ease::OutBounce, 0.2f, 7.5625 * 0.04},
    {Ease::OutBounce, 0.5f, 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75},
    {Ease::InBounce, 0.5f, 1 - (7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75)},
    {Ease::InOutBounce, 0.25f, 0.5 * (1 - (7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75))},
};

TEST(Easing, KnownPointOfEachCurve) {
    // The tolerance leaves room for float rounding in the evaluated curve, yet is far smaller than
    // the gap between neighbouring curves in the table.
    for (const Point& p : kPoints)
        EXPECT_NEAR(Evaluate(p.ease, p.t), p.expected, 2e-5) << EaseName(p.ease) << " at " << p.t;
}

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOneAndIsClamped) {
    for (int i = 0; i < kEaseCount; ++i) {
        // The cast relies on the Ease values running from 0 to kEaseCount - 1 without gaps.
        auto e = static_cast<Ease>(i);
        // Exact equality is intended. The plain exponential formula gives 2^-10 at 0, not 0, so
        // the end points need handling of their own, and a tween relies on 1 to land on its
        // target.
        EXPECT_EQ(Evaluate(e, 0.0f), 0.0f) << EaseName(e);
        EXPECT_EQ(Evaluate(e, 1.0f), 1.0f) << EaseName(e);
        EXPECT_EQ(Evaluate(e, -3.0f), 0.0f) << EaseName(e);
        EXPECT_EQ(Evaluate(e, 7.0f), 1.0f) << EaseName(e);
        // NaN fails every ordered comparison, so an ordinary clamp could let it through. It has to
        // come out as the start value.
        EXPECT_EQ(Evaluate(e, NAN), 0.0f) << EaseName(e);
    }
}

TEST(Easing, NamesRoundTripAndDefaultIsOutQuad) {
    for (int i = 0; i < kEaseCount; ++i) {
        auto e = static_cast<Ease>(i);
        // This also proves the names distinct, since a name shared by two curves could lead back
        // to only one of them.
        EXPECT_EQ(EaseFromName(EaseName(e)), e);
    }
    // "OutQuad" is a prefix of this text, so the lookup must match whole names.
    EXPECT_FALSE(EaseFromName("OutQuadratic").has_value());
    EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

} // namespace
} // namespace velmor::platform
