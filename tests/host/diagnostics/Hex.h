/*
 * Converts two hex digits to one byte and back, high digit first, writing lower case.
 */
#pragma once
// Hex text <-> bytes for the cipher tests' vectors.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::test {

inline std::vector<uint8_t> FromHex(std::string_view hex) {
    std::vector<uint8_t> out;
    // Stepping by whole pairs means an odd last digit is dropped: "abc" gives the single byte
    // 0xab. std::stoi throws if a pair does not start with a number.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHex[p[i] >> 4]);
        out.push_back(kHex[p[i] & 15]);
    }
    return out;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

} // namespace velmor::test
