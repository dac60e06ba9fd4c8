#pragma once
// JSON that comes from outside (bundle indexes and manifests, templates, profiles, build
// files) is parsed with a bound on nesting, so that no later walk over the tree (an error
// message that dumps a value, a template that builds nested objects) can exhaust the stack.
// Parse errors name the byte where they happened, never the text there: a settings file
// given by mistake must not have its secrets echoed.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmor::platform {

// Deep enough for any real hierarchy of UI objects (each level of a template costs a few).
inline constexpr int kMaxJsonDepth = 256;

// Parses `text` into `out`. On failure returns false and sets `reason` to a short text such
// as "invalid JSON at byte 12" or "JSON nested deeper than 256 levels".
bool ParseJsonInput(std::string_view text, nlohmann::json& out, std::string& reason);

} // namespace velmor::platform
