#pragma once
// Composite formatting over JSON values: "{n[,alignment][:format]}" placeholders, "{{" and "}}"
// for literal braces. Numbers take the numeric formats of NumberFormat.h; texts and booleans
// ignore the format part. Alignment pads with spaces to that many characters (code points):
// on the left when positive, on the right when negative.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/diagnostics/NumberFormat.h"

namespace velmor {

// The standard printed form of a value: texts as they are, integers in decimal, floating-point
// numbers by DoubleToText, booleans "True"/"False", none as the empty text, lists and maps as
// compact JSON.
std::string ValueText(const nlohmann::json& value);

// Throws FormatError for a malformed placeholder, an unmatched brace, an index outside `args`
// or a numeric format the value's kind does not accept.
std::string CompositeFormat(std::string_view format, const std::vector<nlohmann::json>& args);

} // namespace velmor
