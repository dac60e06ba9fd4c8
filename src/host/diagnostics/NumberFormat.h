#pragma once
// Numeric format strings of composite formatting, in the invariant culture.
//
// Standard formats: a letter and an optional precision 0-99 -
//   D (integers only; minimum digits), X (integers only; hexadecimal, two's complement),
//   F (fixed), N (fixed with group separators), E (scientific, "1.500000E+003"),
//   G (general: the shortest form unless a precision is given), P (percent, "12.50 %"),
//   C (currency, "¤1,234.00"), R (floating point only; round-trip).
// Custom formats: "0" and "#" digit placeholders, "." decimal point, "," group separator
// (or, just before the point or at the end, a division by 1000), "%" (times 100), quoted or
// backslash-escaped literals, any other character as a literal, and up to three ";" sections
// (positive; negative; zero). Exponent patterns ("0.0E+0") are not supported.
// Rounding to the displayed digits is to the nearest, halves away from zero, on the exact
// binary value. Any format these rules do not accept throws FormatError.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string FormatInteger(int64_t value, std::string_view format);
std::string FormatUnsigned(uint64_t value, std::string_view format);
std::string FormatDouble(double value, std::string_view format);

} // namespace velmor
