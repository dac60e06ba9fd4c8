#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

std::string Base64Encode(std::span<const uint8_t> bytes);

// The decoded bytes, or nullopt when `text` is not Base64: a length (after dropping ASCII
// white space) that is not a multiple of 4, a character outside the alphabet, or padding
// anywhere but in the last one or two places.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

} // namespace velmor
