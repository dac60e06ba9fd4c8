#pragma once
// Small text helpers shared by the engine, the host and the tools.
#include <string>

namespace velmor::platform {

// ASCII letters lowered; every other byte (UTF-8 included) kept as it is.
inline std::string ToLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace velmor::platform
