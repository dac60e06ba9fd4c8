/*
 * Turns a std::any job argument or report body into text by trying a fixed list of types in turn.
 */
#include "host/startup/ThreadEvent.h"

#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

namespace velmor {

std::string ThreadEventText(const std::any& value) {
    // any_cast matches the exact stored type, so a float or an unsigned int falls through to the
    // throw.
    if (auto* s = std::any_cast<std::string>(&value)) return *s;
    if (auto* s = std::any_cast<const char*>(&value)) return *s ? *s : "";
    if (auto* v = std::any_cast<int>(&value)) return std::to_string(*v);
    if (auto* v = std::any_cast<int64_t>(&value)) return std::to_string(*v);
    if (auto* v = std::any_cast<double>(&value)) return fmt::format("{}", *v);
    if (auto* v = std::any_cast<bool>(&value)) return *v ? "True" : "False";
    if (!value.has_value()) return "";
    throw std::invalid_argument(std::string("a job argument of type ") + value.type().name() + " has no text form");
}

} // namespace velmor
