/*
 * Turns an Ease and a time fraction into a curve value through tweeny, and converts between Ease
 * values and their names. Evaluate settles the two ends itself and passes just the fractions
 * strictly between them to the library. Both name functions use the enumerator's number as an
 * index into kNames, so the table and the enum have to change together.
 */
#include "platform/tween/Easing.h"

#include <array>
#include <cmath>
#include <cstdint> // tweeny needs it and does not include it itself

#include <tweeny/easing.h>

namespace velmor::platform {

namespace {
// tweeny's curves are evaluated between 0 and 1 only: some of them (bounce in) are wrong
// for other start values, and the caller interpolates its own values anyway.
template <class Curve>
float Unit(const Curve& curve, float t) {
    return curve.run(t, 0.0f, 1.0f);
}

using E = tweeny::easing;

// The order must match enum Ease, because position is the only link: index 1 is Ease::InQuad and
// has to read "InQuad". One name too many fails to compile, but one too few compiles and leaves an
// empty entry at the end.
constexpr std::array<std::string_view, kEaseCount> kNames{
    "Linear",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InSine", "OutSine", "InOutSine",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InBack", "OutBack", "InOutBack",
    "InElastic", "OutElastic", "InOutElastic",
    "InBounce", "OutBounce", "InOutBounce",
};
} // namespace

float Evaluate(Ease ease, float t) {
    // Written as a negated test because each ordered comparison with NaN is false; `t <= 0.0f`
    // would let NaN through to the curves.
    if (!(t > 0.0f)) return 0.0f; // NaN included
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return Unit(E::quadraticIn, t);
    case Ease::OutQuad: return Unit(E::quadraticOut, t);
    case Ease::InOutQuad: return Unit(E::quadraticInOut, t);
    case Ease::InCubic: return Unit(E::cubicIn, t);
    case Ease::OutCubic: return Unit(E::cubicOut, t);
    case Ease::InOutCubic: return Unit(E::cubicInOut, t);
    case Ease::InQuart: return Unit(E::quarticIn, t);
    case Ease::OutQuart: return Unit(E::quarticOut, t);
    case Ease::InOutQuart: return Unit(E::quarticInOut, t);
    case Ease::InQuint: return Unit(E::quinticIn, t);
    case Ease::OutQuint: return Unit(E::quinticOut, t);
    case Ease::InOutQuint: return Unit(E::quinticInOut, t);
    case Ease::InSine: return Unit(E::sinusoidalIn, t);
    case Ease::OutSine: return Unit(E::sinusoidalOut, t);
    case Ease::InOutSine: return Unit(E::sinusoidalInOut, t);
    case Ease::InExpo: return Unit(E::exponentialIn, t);
    case Ease::OutExpo: return Unit(E::exponentialOut, t);
    case Ease::InOutExpo: return Unit(E::exponentialInOut, t);
    case Ease::InCirc: return Unit(E::circularIn, t);
    case Ease::OutCirc: return Unit(E::circularOut, t);
    case Ease::InOutCirc: return Unit(E::circularInOut, t);
    case Ease::InBack: return Unit(E::backIn, t);
    case Ease::OutBack: return Unit(E::backOut, t);
    case Ease::InOutBack: return Unit(E::backInOut, t);
    case Ease::InElastic: return Unit(E::elasticIn, t);
    case Ease::OutElastic: return Unit(E::elasticOut, t);
    case Ease::InOutElastic: return Unit(E::elasticInOut, t);
    case Ease::InBounce: return Unit(E::bounceIn, t);
    case Ease::OutBounce: return Unit(E::bounceOut, t);
    case Ease::InOutBounce: return Unit(E::bounceInOut, t);
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer; it then
    // moves linearly.
    return t;
}

std::string_view EaseName(Ease ease) {
    // A negative value becomes a huge size_t here, so the single upper bound check below rejects
    // both directions.
    auto i = static_cast<size_t>(ease);
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<Ease> EaseFromName(std::string_view name) {
    // Exact, case-sensitive match: "OutQuad" is found at index 2, while "outquad" finds nothing.
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Ease>(i);
    return std::nullopt;
}

} // namespace velmor::platform
