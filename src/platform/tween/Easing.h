#pragma once
// Easing curves: each maps the fraction of a tween's duration that has passed (0..1) to the
// fraction of the way from the start value to the end value. Every curve gives exactly 0 at
// the start and exactly 1 at the end, so a finished tween lands on its target; between them
// the back and elastic curves overshoot (values below 0 or above 1).
#include <optional>
#include <string_view>

namespace velmor::platform {

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The curve every tween uses unless told otherwise.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The curve's value at `t`; t is clamped to [0, 1]. This function can't fail.
float Evaluate(Ease ease, float t);

// "Linear", "OutQuad", ...: the enumerator's own name.
std::string_view EaseName(Ease ease);
std::optional<Ease> EaseFromName(std::string_view name);

} // namespace velmor::platform
