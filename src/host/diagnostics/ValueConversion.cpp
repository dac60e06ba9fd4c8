/*
 * Converts between numbers, booleans and their text forms with fixed rules that do not follow the
 * process locale. Parsing trims the text, checks its grammar and only then computes a value;
 * narrowing checks the range before each cast. Failures go through Fail, which throws a
 * ConversionError carrying the kind that callers can tell apart. Formatting goes the other way,
 * from the shortest digits that read back to the same value.
 */
#include "host/diagnostics/ValueConversion.h"

#include <re2/re2.h>

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velmor {
namespace {

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// NUL characters are trimmed along with white space. The result is a view into the caller's text
// and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsWhite(s.front()) || s.front() == '\0')) s.remove_prefix(1);
    while (!s.empty() && (IsWhite(s.back()) || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, so the outcome does not depend on a locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

[[noreturn]] void Fail(ConversionFailure kind, const std::string& message) { throw ConversionError(kind, message); }

[[noreturn]] void Overflow(const char* type) {
    Fail(ConversionFailure::Overflow, std::string("Value was either too large or too small for ") + type + ".");
}

[[noreturn]] void BadFormat() { Fail(ConversionFailure::Format, "Input string was not in a correct format."); }

// Parses [sign]digits after trimming; the magnitude is accumulated in 64 bits with overflow
// detection, then range-checked by the caller.
template <class T>
T ParseInteger(std::string_view text, const char* type) {
    std::string_view s = Trim(text);
    bool negative = false;
    // One sign is taken at most: "+-5" leaves "-5", whose minus then fails the digit test.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) BadFormat();
    // The whole text is checked before any arithmetic, so a very long number with a stray letter
    // is a format failure, not an overflow.
    for (char c : s)
        if (c < '0' || c > '9') BadFormat();
    uint64_t magnitude = 0;
    bool tooBig = false;
    for (char c : s) {
        const uint64_t digit = uint64_t(c - '0');
        // Rearranged so that the test itself cannot wrap: it asks whether magnitude * 10 + digit
        // would pass the 64-bit maximum before computing it.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            tooBig = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The negative side reaches one further: for int32_t the limit is 2147483647, or 2147483648
    // after a minus.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<T>::max()) + 1 : uint64_t(std::numeric_limits<T>::max());
    if (tooBig || magnitude > limit) Overflow(type);
    // "-2147483648" has a magnitude that does not fit a positive int32_t, so the minimum is
    // returned directly instead of by negation.
    if (negative) return magnitude == limit ? std::numeric_limits<T>::min() : T(-T(magnitude));
    return T(magnitude);
}

// Created once and kept for the life of the process. It fixes "." as the decimal point for
// strtod_l and strtof_l.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Validates the number grammar and returns it without group separators and leading "+",
// ready for the C library; or the special values.
std::string CleanNumber(std::string_view text, bool& special, double& specialValue) {
    std::string_view s = Trim(text);
    special = false;
    std::string_view unsigned_ = s;
    bool negative = false;
    if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-')) {
        negative = unsigned_.front() == '-';
        unsigned_.remove_prefix(1);
    }
    // Compared with the sign still attached, so "-NaN" does not match and ends as a format
    // failure, while Infinity below may carry a sign.
    if (EqualsIgnoreCase(s, "NaN")) {
        special = true;
        specialValue = std::numeric_limits<double>::quiet_NaN();
        return {};
    }
    if (EqualsIgnoreCase(unsigned_, "Infinity")) {
        special = true;
        specialValue = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return {};
    }
    // Commas are accepted anywhere after the first digit, without checking group sizes: "1,2,3"
    // reads as 123.
    static const RE2 kNumber(R"(([+-]?)([0-9][0-9,]*)?(?:\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?)");
    std::string sign, integral, fraction, exponent;
    if (!RE2::FullMatch(re2::StringPiece(s.data(), s.size()), kNumber, &sign, &integral, &fraction, &exponent))
        BadFormat();
    // Every part of the pattern is optional, so it also matches "", "." and "e5"; this line
    // rejects them.
    if (integral.empty() && fraction.empty()) BadFormat();
    std::string clean = sign == "-" ? "-" : "";
    for (char c : integral)
        if (c != ',') clean.push_back(c);
    // Supplies the missing integral digit: "-.5" becomes "-0.5".
    if (clean.empty() || clean == "-") clean += "0";
    if (!fraction.empty()) clean += "." + fraction;
    if (!exponent.empty()) clean += "e" + exponent;
    return clean;
}

// Shortest round-trip digits and decimal exponent of a finite, non-zero value, from the
// scientific form "d.ddde+XX".
template <class F>
std::string ShortestText(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that restore the value in type F.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, end);
    const size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    bool negative = mantissa.front() == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    std::string out = negative ? "-" : "";
    // Exponents from -4 to 14 are written positionally, the others in E notation.
    if (exponent > -5 && exponent < 15) {
        if (exponent < 0) {
            // 0.00012 has digits "12" and exponent -4, so three zeros go in between.
            out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
        } else if (size_t(exponent) + 1 >= digits.size()) {
            // 1500 has digits "15" and exponent 3, so two zeros are appended.
            out += digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
        } else {
            // 12.5 has digits "125" and exponent 1, so the point goes after the second digit.
            out += digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out += exponent < 0 ? "E-" : "E+";
    // The exponent has at least two digits: 0.00001 becomes "1E-05".
    if (magnitude < 10) out += "0";
    out += std::to_string(magnitude);
    return out;
}

} // namespace

const char* ConversionFailureName(ConversionFailure kind) {
    switch (kind) {
    case ConversionFailure::Format: return "FormatException";
    case ConversionFailure::Overflow: return "OverflowException";
    case ConversionFailure::InvalidCast: return "InvalidCastException";
    }
    return "Exception";
}

int32_t DoubleToInt32(double value) {
    const double r = std::nearbyint(value); // the default rounding mode: halves to even
    // Written as a negated range test so that NaN, which fails every comparison, also overflows.
    // The test follows the rounding: 2147483647.4 fits, 2147483647.5 does not.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) Overflow("an Int32");
    return int32_t(r);
}

int64_t DoubleToInt64(double value) {
    const double r = std::nearbyint(value);
    // 2^63 is exactly representable; every double below it fits.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) Overflow("an Int64");
    return int64_t(r);
}

int32_t Int64ToInt32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) Overflow("an Int32");
    return int32_t(value);
}

int32_t UInt64ToInt32(uint64_t value) {
    if (value > uint64_t(std::numeric_limits<int32_t>::max())) Overflow("an Int32");
    return int32_t(value);
}

int64_t UInt64ToInt64(uint64_t value) {
    if (value > uint64_t(std::numeric_limits<int64_t>::max())) Overflow("an Int64");
    return int64_t(value);
}

int32_t ParseInt32(std::string_view text) { return ParseInteger<int32_t>(text, "an Int32"); }
int64_t ParseInt64(std::string_view text) { return ParseInteger<int64_t>(text, "an Int64"); }

double ParseDouble(std::string_view text) {
    bool special;
    double specialValue;
    const std::string clean = CleanNumber(text, special, specialValue);
    if (special) return specialValue;
    return strtod_l(clean.c_str(), nullptr, CLocale()); // overflow gives an infinity
}

float ParseFloat(std::string_view text) {
    bool special;
    double specialValue;
    const std::string clean = CleanNumber(text, special, specialValue);
    if (special) return float(specialValue);
    return strtof_l(clean.c_str(), nullptr, CLocale()); // rounded once, straight to float
}

bool ParseBool(std::string_view text) {
    const std::string_view s = Trim(text);
    if (EqualsIgnoreCase(s, "True")) return true;
    if (EqualsIgnoreCase(s, "False")) return false;
    Fail(ConversionFailure::Format, "String was not recognized as a valid Boolean.");
}

std::string DoubleToText(double value) { return ShortestText(value); }
// Kept apart from the double version: 0.1f widened to double would print as 0.10000000149011612
// instead of 0.1.
std::string FloatToText(float value) { return ShortestText(value); }

double RoundHalfEven(double value, int digits) {
    // From 1e16 on a double has no fractional part left to round, and scaling could only add error
    // or overflow.
    if (!std::isfinite(value) || std::fabs(value) >= 1e16) return value;
    const double scale = std::pow(10.0, digits);
    return std::nearbyint(value * scale) / scale;
}

} // namespace velmor
