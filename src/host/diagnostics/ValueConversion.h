#pragma once
// The standard conversion rules shared by the typed value parser and the scripts' Int, Long
// and Float utilities. Texts are read in the invariant culture ("." decimal separator, ","
// group separator), which is the culture of the headless host.
//
// Every function either returns the converted value or throws ConversionError naming the
// kind of failure; none has other side effects.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor {

enum class ConversionFailure { Format, Overflow, InvalidCast };

// "FormatException", "OverflowException", "InvalidCastException": the names the log lines use.
const char* ConversionFailureName(ConversionFailure kind);

class ConversionError : public std::runtime_error {
public:
    ConversionError(ConversionFailure kind, const std::string& message) : std::runtime_error(message), m_Kind(kind) {}
    ConversionFailure Kind() const { return m_Kind; }
    const char* KindName() const { return ConversionFailureName(m_Kind); }

private:
    ConversionFailure m_Kind;
};

// Floating point to integer: nearest integer, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2); NaN or a result outside the range is an overflow.
int32_t DoubleToInt32(double value);
int64_t DoubleToInt64(double value);
int32_t Int64ToInt32(int64_t value); // overflow outside the 32-bit range
int32_t UInt64ToInt32(uint64_t value);
int64_t UInt64ToInt64(uint64_t value);

// An optionally signed decimal integer with white space around it ("  -12 "); anything else
// is a format failure, a valid integer outside the range an overflow.
int32_t ParseInt32(std::string_view text);
int64_t ParseInt64(std::string_view text);

// A decimal number: white space around it, optional sign, group separators in the integer
// part, decimal separator, exponent; or "Infinity", "-Infinity", "NaN" in any case. A value
// too large for the type becomes an infinity. Anything else is a format failure.
double ParseDouble(std::string_view text);
float ParseFloat(std::string_view text);

// "True" or "False" in any letter case, white space around allowed; else a format failure.
bool ParseBool(std::string_view text);

// The standard printed form of a floating-point value: the shortest text that reads back
// as the same value, in plain notation for decimal exponents from -4 to 14 and as
// "1.5E+20" / "1E-07" outside; "Infinity", "-Infinity", "NaN".
std::string DoubleToText(double value);
std::string FloatToText(float value);

// Rounds to `digits` decimal places with halves to the even neighbour, the way the
// platform's Math.Round does it (scale, round, unscale): 1.125 -> 1.12, 2.5 -> 2 at 0 places.
double RoundHalfEven(double value, int digits);

} // namespace velmor
