/*
 * Checks number formatting and numeric conversion against fixed tables of values and expected
 * texts. The two halves break ties differently: formatting 1.125 with F2 gives 1.13, away from
 * zero, while RoundHalfEven gives 1.12. Unsupported formats have to raise FormatError, and values
 * that do not fit have to raise ConversionError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/diagnostics/NumberFormat.h"
#include "host/diagnostics/ValueConversion.h"

namespace velmor {
namespace {

TEST(NumberFormat, StandardAndCustomFormats) {
    struct C { double value; bool integer; const char* format; const char* expected; };
    const C cases[] = {
        {1234567, true, "N", "1,234,567.00"},
        {1234567, true, "F1", "1234567.0"},
        {1234567, true, "E2", "1.23E+006"},
        {1234567, true, "e", "1.234567e+006"},
        {1234567, true, "G3", "1.23E+06"},
        {1234567, true, "G", "1234567"},
        {-42, true, "D4", "-0042"},
        {255, true, "X8", "000000FF"},
        {-1, true, "x", "ffffffffffffffff"},
        {-1234.5, false, "C", "(\xC2\xA4" "1,234.50)"},
        {0.125, false, "P1", "12.5 %"},
        {1.125, false, "F2", "1.13"},   // exact tie: away from zero
        {2.675, false, "F2", "2.67"},   // the double lies below the tie
        {0.5, false, "F0", "1"},
        {-0.5, false, "F0", "-1"},
        {-0.001, false, "F2", "0.00"},
        {0.1 + 0.2, false, "R", "0.30000000000000004"},
        {0.000123456, false, "G3", "0.000123"},
        {0.0000123456, false, "G3", "1.23E-05"},
        {1234.5678, false, "#,##0.00", "1,234.57"},
        {0.5, false, "0.00", "0.50"},
        {0, false, "#.##", ""},
        {1.5, false, "#.##", "1.5"},
        {12345, true, "(000) 00-00", "(001) 23-45"},
        {-5, true, "0;(0)", "(5)"},
        {0, true, "0;(0);zero", "zero"},
        {0.1234, false, "0.0%", "12.3%"},
        {1234567, true, "0,", "1235"},
        {7, true, "'#'0\\%", "#7%"},
    };
    for (const C& c : cases) {
        // One table serves both functions, with whole numbers stored as doubles. The cast back is
        // exact because the values used here are small.
        const std::string got = c.integer ? FormatInteger(int64_t(c.value), c.format) : FormatDouble(c.value, c.format);
        EXPECT_EQ(got, c.expected) << c.value << " with " << c.format;
    }
    // This value is outside the table because a double cannot hold it exactly.
    EXPECT_EQ(FormatUnsigned(18446744073709551615ULL, "N0"), "18,446,744,073,709,551,615");
    // D and X apply to whole numbers only, just as R below applies only to floating point.
    for (const char* bad : {"D", "X2"}) EXPECT_THROW(FormatDouble(1.5, bad), FormatError) << bad;
    EXPECT_THROW(FormatInteger(1, "R"), FormatError);
    EXPECT_THROW(FormatInteger(1, "Q"), FormatError);
    EXPECT_THROW(FormatDouble(1.5, "0.00E+00"), FormatError);
}

TEST(ValueConversion, TextFormOfFloatingPoint) {
    struct C { double value; const char* text; };
    const C cases[] = {
        {1.5, "1.5"}, {100, "100"}, {1e15, "1E+15"}, {123456789012345, "123456789012345"},
        {0.0001, "0.0001"}, {0.00001, "1E-05"}, {-2.5e-7, "-2.5E-07"}, {1.7976931348623157e308, "1.7976931348623157E+308"},
        {std::numeric_limits<double>::infinity(), "Infinity"}, {std::nan(""), "NaN"},
    };
    for (const C& c : cases) EXPECT_EQ(DoubleToText(c.value), c.text);
    // 1.12f is not exactly 1.12, so widening it to double before printing would show extra digits.
    EXPECT_EQ(FloatToText(1.12f), "1.12");
    EXPECT_EQ(FloatToText(0.1f), "0.1");
}

TEST(ValueConversion, RoundingHalvesToEven) {
    struct C { double value; int digits; double expected; };
    // 1.125 and 1.375 are exact in binary and therefore true ties: the first goes down to 1.12 and
    // the second up to 1.38, both ending in an even digit.
    const C cases[] = {{1.125, 2, 1.12}, {1.375, 2, 1.38}, {2.5, 0, 2}, {-2.5, 0, -2}, {3.5, 0, 4}, {-1.125, 2, -1.12}};
    for (const C& c : cases) EXPECT_EQ(RoundHalfEven(c.value, c.digits), c.expected) << c.value;
    // The range is judged after rounding: the half goes to the even neighbour, -2147483648, which
    // still fits.
    EXPECT_EQ(DoubleToInt32(-2147483648.5), INT32_MIN);
    EXPECT_THROW(DoubleToInt32(std::nan("")), ConversionError);
    // This is 2^63, one more than the largest int64_t. Its negative, below, is exactly the
    // smallest one and has to pass.
    EXPECT_THROW(DoubleToInt64(9223372036854775808.0), ConversionError);
    EXPECT_EQ(DoubleToInt64(-9223372036854775808.0), INT64_MIN);
}

} // namespace
} // namespace velmor
