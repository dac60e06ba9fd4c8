/*
 * Formats numbers by standard formats (a letter with up to two digits) or by custom patterns of
 * placeholders. Integers and finite doubles are mostly turned into an exact Decimal first, so
 * rounding, scaling and digit placement work on decimal text and add no binary error. The public
 * functions try ParseStandard first and hand whatever it declines to Custom, which picks a
 * section, parses it, rounds and emits. Helpers take their Decimal by value or change it in place,
 * and signs are decided after rounding, so a value that rounds to zero shows no minus.
 */
#include "host/diagnostics/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "host/diagnostics/ValueConversion.h"

namespace velmor {
namespace {

// An exact decimal: value = (negative ? -1 : 1) * 0.d1 d2 d3 ... * 10^point.
// `digits` has no leading zeros; it is empty for zero.
struct Decimal {
    // For example, -12.5 is negative with digits "125" and point 2, and 0.0625 has digits "625"
    // and point -1, because it equals 0.625 * 10^-1.
    bool negative = false;
    std::string digits;
    int point = 0;

    bool IsZero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

Decimal FromMagnitude(bool negative, uint64_t magnitude) {
    Decimal d;
    d.negative = negative;
    // Zero must leave digits empty and point 0, as the other helpers test for that. Trailing zeros
    // stay: 1200 becomes "1200" with point 4.
    if (magnitude != 0) d.digits = std::to_string(magnitude);
    d.point = int(d.digits.size());
    return d;
}

Decimal FromDouble(double value) {
    // glibc prints the exact binary value; 1100 places cover the smallest subnormal.
    static thread_local std::vector<char> buffer(1500);
    // The value must be finite, since "inf" and "nan" have no '.' to split at; FormatDouble
    // returns earlier for those. The longest text has a sign, 309 integral digits, the point and
    // 1100 places, 1411 characters, so it fits the buffer.
    const int n = std::snprintf(buffer.data(), buffer.size(), "%.1100f", value);
    std::string text(buffer.data(), size_t(n));
    Decimal d;
    size_t at = 0;
    if (text[0] == '-') d.negative = true, at = 1;
    const size_t dot = text.find('.');
    // The digits on both sides of the point are joined, then the zeros at both ends are cut. For
    // 0.0625, "0" and "0625..." join with point 1; the first nonzero digit is at index 2, so point
    // becomes -1.
    std::string all = text.substr(at, dot - at) + text.substr(dot + 1);
    int point = int(dot - at);
    const size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return Decimal{d.negative, "", 0};
    const size_t last = all.find_last_not_of('0');
    d.digits = all.substr(first, last - first + 1);
    d.point = point - int(first);
    return d;
}

// Keeps `keep` leading digits, rounding half away from zero (the value is exact, so a '5'
// at the cut always means at or above the half).
void KeepDigits(Decimal& d, int keep) {
    // A negative count means the value is under a tenth of the last place kept, so it cannot round
    // up to one unit.
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    if (size_t(keep) >= d.digits.size()) return;
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    // The carry runs left through the nines. Keeping 2 digits of 9.96 ("996", point 1) turns "99"
    // into "00", then a '1' goes in front and point becomes 2, giving 10.0. This leaves one digit
    // more than asked for. With keep 0 the loop is skipped, and 0.6 becomes "1" with point 1.
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') d.digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++d.digits[size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    // A result with no nonzero digit returns to the one form of zero, empty digits and point 0.
    const size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.digits.clear();
        d.point = 0;
    }
}

void RoundToFraction(Decimal& d, int places) {
    // The leading digits to keep are those before the point plus the wanted places: 12.345 has
    // point 2, so one place keeps 3 digits, "123". A negative point lowers the count in the same
    // way.
    if (!d.digits.empty()) KeepDigits(d, d.point + places);
}

std::string IntegralDigits(const Decimal& d) {
    // Values below 1 give an empty text, not "0". Fixed and General put the zero in themselves,
    // while a custom "#" relies on showing nothing.
    if (d.point <= 0) return "";
    std::string s = d.digits.substr(0, std::min(d.digits.size(), size_t(d.point)));
    // Restores zeros that the digits do not hold: "5" with point 3 is 500.
    s.append(size_t(d.point) - s.size(), '0');
    return s;
}

std::string FractionDigits(const Decimal& d, int places) {
    std::string s;
    for (int i = 0; i < places; ++i) {
        // The index is negative for zeros right after the point: 0.0625 has point -1, so its first
        // place reads index -1 and gives '0', followed by 6, 2 and 5.
        const int index = d.point + i;
        s.push_back(index >= 0 && size_t(index) < d.digits.size() ? d.digits[size_t(index)] : '0');
    }
    return s;
}

std::string Group(const std::string& integral) {
    std::string out;
    const size_t n = integral.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever a multiple of three digits remains: "1234567" gets one with 6
        // left and one with 3 left, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(integral[i]);
    }
    return out;
}

std::string Sign(const Decimal& d) { return d.negative && !d.IsZero() ? "-" : ""; }

std::string Fixed(Decimal d, int places, bool grouped) {
    // Rounding has to come before Sign, so that -0.001 with 2 places gives "0.00" and not "-0.00".
    RoundToFraction(d, places);
    std::string integral = IntegralDigits(d);
    if (integral.empty()) integral = "0";
    std::string out = Sign(d) + (grouped ? Group(integral) : integral);
    if (places > 0) out += "." + FractionDigits(d, places);
    return out;
}

std::string ExponentText(int exponent, int minDigits, char letter) {
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (int(digits.size()) < minDigits) digits.insert(0, size_t(minDigits) - digits.size(), '0');
    return std::string(1, letter) + (exponent < 0 ? "-" : "+") + digits;
}

std::string Scientific(Decimal d, int places, char letter) {
    // Zero has no first significant digit to take an exponent from, so its text is built directly,
    // without a sign.
    if (d.IsZero()) return "0" + (places > 0 ? "." + std::string(size_t(places), '0') : "") + ExponentText(0, 3, letter);
    // One digit stands before the point, hence places + 1. The exponent is read after rounding
    // because a carry moves it: 9.996 with 2 places becomes "1000" with point 2 and prints
    // "1.00E+001".
    KeepDigits(d, places + 1);
    std::string digits = d.digits;
    digits.append(size_t(places + 1) - std::min(digits.size(), size_t(places + 1)), '0');
    std::string out = Sign(d) + digits.substr(0, 1);
    if (places > 0) out += "." + digits.substr(1, size_t(places));
    return out + ExponentText(d.point - 1, 3, letter);
}

std::string General(Decimal d, int precision, char letter) {
    if (d.IsZero()) return "0";
    // The callers pass a precision of at least 1, so the leading nonzero digit of the value
    // survives this cut.
    KeepDigits(d, precision);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    const int exponent = d.point - 1;
    // Exponents from -4 up to precision - 1 print without an exponent. With precision 3, 1234567
    // has exponent 6 and gives "1.23E+06", while 0.00012 has exponent -4 and gives "0.00012".
    if (exponent > -5 && exponent < precision) {
        std::string integral = IntegralDigits(d);
        if (integral.empty()) integral = "0";
        const int fraction = int(d.digits.size()) - d.point;
        return Sign(d) + integral + (fraction > 0 ? "." + FractionDigits(d, fraction) : "");
    }
    std::string out = Sign(d) + d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + ExponentText(exponent, 2, letter);
}

std::string Percent(Decimal d, int places) {
    // Moving the point two places multiplies by 100, so 0.125 prints "12.50 %". Zero is left
    // alone, because empty digits with point 2 would come out as "00".
    if (!d.digits.empty()) d.point += 2;
    return Fixed(d, places, true) + " %";
}

std::string Currency(Decimal d, int places) {
    Decimal magnitude = d;
    magnitude.negative = false;
    std::string body = "\xC2\xA4" + Fixed(magnitude, places, true); // ¤
    // The body was rounded on a copy, so d is rounded again here to learn whether anything is
    // left: -1234.5 gives "(¤1,234.50)", but -0.001 gives "¤0.00" without parentheses.
    RoundToFraction(d, places);
    return d.negative && !d.IsZero() ? "(" + body + ")" : body;
}

// ---- standard formats ----

struct Standard {
    char letter; // upper case
    // The letter as typed; its case picks e or E for exponents and the case of hexadecimal digits.
    char original;
    int precision; // -1 when absent
};

bool ParseStandard(std::string_view format, Standard& out) {
    // False sends the format to the custom path and leaves out unset. "F2" is standard with
    // precision 2, while "0.00" and the four-character "F123" are read as custom patterns. An
    // unknown letter still returns true, so it can end in an error and not print as literal text.
    if (format.empty() || format.size() > 3) return false;
    const char c = format[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    int precision = -1;
    for (size_t i = 1; i < format.size(); ++i) {
        if (format[i] < '0' || format[i] > '9') return false;
        precision = (precision < 0 ? 0 : precision * 10) + (format[i] - '0');
    }
    out = {char(c >= 'a' ? c - 'a' + 'A' : c), c, precision};
    return true;
}

[[noreturn]] void Invalid(std::string_view format) {
    throw FormatError("Format specifier was invalid: \"" + std::string(format) + "\"");
}

std::string Hex(uint64_t bits, int precision, bool upper) {
    static const char kUpper[] = "0123456789ABCDEF", kLower[] = "0123456789abcdef";
    const char* digits = upper ? kUpper : kLower;
    std::string out;
    // The loop body runs at least once, so zero gives "0". An absent precision of -1 adds no
    // padding, and 255 with precision 4 gives "00FF".
    do {
        out.insert(out.begin(), digits[bits & 15]);
        bits >>= 4;
    } while (bits);
    if (int(out.size()) < precision) out.insert(0, size_t(precision) - out.size(), '0');
    return out;
}

std::string StandardCommon(const Decimal& d, const Standard& s, std::string_view format) {
    const char lower = s.original;
    // Holds only the letters that all number kinds share. Callers must handle D, X and G before
    // coming here, as those would be refused along with unknown letters.
    switch (s.letter) {
    case 'F': return Fixed(d, s.precision < 0 ? 2 : s.precision, false);
    case 'N': return Fixed(d, s.precision < 0 ? 2 : s.precision, true);
    case 'E': return Scientific(d, s.precision < 0 ? 6 : s.precision, lower == 'e' ? 'e' : 'E');
    case 'P': return Percent(d, s.precision < 0 ? 2 : s.precision);
    case 'C': return Currency(d, s.precision < 0 ? 2 : s.precision);
    default: Invalid(format);
    }
}

// ---- custom formats ----

// Splits at ';' outside quotes and escapes.
std::vector<std::string> Sections(std::string_view format) {
    // Starting with one element guarantees that PickSection can read sections[0], even for a
    // format that is just ";".
    std::vector<std::string> out(1);
    char quote = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
            // Quotes and backslashes are kept in the section text, since ParseSection reads them
            // again to tell literals from placeholders. Inside quotes a backslash has no special
            // meaning in either function.
            out.back().push_back(c);
        } else if (c == '\\' && i + 1 < format.size()) {
            out.back().push_back(c);
            out.back().push_back(format[++i]);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.back().push_back(c);
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    if (out.size() > 3) out.resize(3);
    return out;
}

struct Piece {
    enum Kind { Literal, Digit, Point } kind;
    std::string text; // literal text
    char placeholder = 0; // '0' or '#'
};

// A parsed section: its pieces in order and its numeric shape.
struct Pattern {
    std::vector<Piece> pieces;
    int integralPlaceholders = 0;
    int firstZero = -1;       // index of the first '0' among the integral placeholders
    int fractionZeros = 0;    // fraction digits always shown (up to the last '0')
    int fractionPlaceholders = 0;
    bool grouping = false;    // a ',' between integral placeholders
    int scaleThousands = 0;   // ',' just before the point (or the end): divide by 1000 each
    int percent = 0;          // '%' signs: multiply by 100 each
};

// The section the value asks for; a negative value in its own section shows no minus sign.
std::string PickSection(const std::vector<std::string>& sections, bool negative, bool& showMinus) {
    showMinus = negative;
    // A missing or empty second section falls back to the first one, which then has to show the
    // minus itself.
    if (negative && sections.size() >= 2 && !sections[1].empty()) {
        showMinus = false;
        return sections[1];
    }
    return sections[0];
}

Pattern ParseSection(const std::string& section, std::string_view format) {
    Pattern pat;
    bool seenPoint = false;
    int pendingCommas = 0;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '0' || c == '#') {
            // What a comma means depends on what follows it, so it waits in pendingCommas. In
            // "#,##0" a placeholder follows and it means grouping; in "0,,.0" the point follows
            // and both commas scale. One before the first integral placeholder has no effect.
            if (pendingCommas && !seenPoint && pat.integralPlaceholders > 0) pat.grouping = true;
            pendingCommas = 0;
            if (seenPoint) {
                ++pat.fractionPlaceholders;
                // Set to the position, not to a count of zeros: "0.0#0" gives 3, so the '#' before
                // the last '0' is shown as well.
                if (c == '0') pat.fractionZeros = pat.fractionPlaceholders;
            } else {
                if (c == '0' && pat.firstZero < 0) pat.firstZero = pat.integralPlaceholders;
                ++pat.integralPlaceholders;
            }
            pat.pieces.push_back({Piece::Digit, {}, c});
        } else if (c == '.' && !seenPoint) {
            pat.scaleThousands += pendingCommas;
            pendingCommas = 0;
            seenPoint = true;
            pat.pieces.push_back({Piece::Point, {}, 0});
        } else if (c == ',') {
            if (!seenPoint) ++pendingCommas;
        } else if (c == '%') {
            // The sign both prints and scales; a quoted or escaped '%' takes another branch and
            // only prints.
            ++pat.percent;
            pat.pieces.push_back({Piece::Literal, "%", 0});
        } else if (c == '\\' && i + 1 < section.size()) {
            pat.pieces.push_back({Piece::Literal, std::string(1, section[++i]), 0});
        } else if (c == '\'' || c == '"') {
            const size_t end = section.find(c, i + 1);
            if (end == std::string::npos) throw FormatError("Format string has an unterminated quote: " + section);
            pat.pieces.push_back({Piece::Literal, section.substr(i + 1, end - i - 1), 0});
            // The loop's own step then moves past the closing quote.
            i = end;
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
                   (section[i + 1] == '0' || ((section[i + 1] == '+' || section[i + 1] == '-') && i + 2 < section.size() &&
                                              section[i + 2] == '0'))) {
            throw FormatError("Exponent patterns are not supported in custom formats: " + std::string(format));
        } else {
            pat.pieces.push_back({Piece::Literal, std::string(1, c), 0});
        }
    }
    if (!seenPoint) pat.scaleThousands += pendingCommas;
    return pat;
}

// Writes the (scaled, rounded) magnitude through the pattern.
std::string Emit(const Pattern& pat, const Decimal& magnitude, bool showMinus) {
    // The magnitude has already been rounded, so the minus also disappears for values that became
    // zero.
    const std::string minus = showMinus && !magnitude.IsZero() ? "-" : "";
    if (pat.integralPlaceholders == 0 && pat.fractionPlaceholders == 0) {
        // No digit placeholder: the section is all literal.
        std::string out;
        for (const Piece& p : pat.pieces) out += p.text;
        return minus + out;
    }

    std::string integral = IntegralDigits(magnitude);
    // Places from the first '0' rightward are always filled: "#00" has 3 placeholders with
    // firstZero 1, so at least 2 digits show and 5 prints "05".
    const int minimumIntegral = pat.firstZero < 0 ? 0 : pat.integralPlaceholders - pat.firstZero;
    if (int(integral.size()) < minimumIntegral) integral.insert(0, size_t(minimumIntegral) - integral.size(), '0');
    std::string fraction = FractionDigits(magnitude, pat.fractionPlaceholders);
    while (int(fraction.size()) > pat.fractionZeros && fraction.back() == '0') fraction.pop_back();

    // The integral digits fill the integral placeholders from the right; surplus digits go
    // with the first placeholder (or before the point when there is no integral placeholder).
    std::vector<std::string> slots(static_cast<size_t>(pat.integralPlaceholders));
    size_t remaining = integral.size();
    // For 12345 in "0-00" the last two slots take 5 and 4, and the surplus "123" goes to the
    // first, giving "123-45". Slots left empty print nothing.
    for (int slot = pat.integralPlaceholders - 1; slot >= 1 && remaining > 0; --slot, --remaining)
        slots[size_t(slot)] = integral.substr(remaining - 1, 1);
    const std::string surplus = integral.substr(0, remaining);
    if (pat.integralPlaceholders > 0) slots[0] = surplus;

    std::string out = minus;
    size_t emitted = 0;
    auto emitIntegral = [&](const std::string& digits) {
        for (char c : digits) {
            out.push_back(c);
            // Counts over the whole integral part and not within a slot, so commas fall correctly
            // when digits are spread over slots. 1234.5 in "#,##0.0#" has 3 digits left after the
            // 1 and prints "1,234.5".
            const size_t left = integral.size() - ++emitted;
            if (pat.grouping && left > 0 && left % 3 == 0) out.push_back(',');
        }
    };
    int integralSeen = 0;
    size_t fractionAt = 0;
    bool afterPoint = false;
    for (const Piece& p : pat.pieces) {
        switch (p.kind) {
        case Piece::Literal: out += p.text; break;
        case Piece::Point:
            // In ".00" no placeholder takes the integral digits, so they go out here: 12.5 prints
            // "12.50".
            if (pat.integralPlaceholders == 0) emitIntegral(surplus);
            afterPoint = true;
            // With no fraction digit left the point is dropped too: 3 in "0.##" prints "3".
            if (!fraction.empty()) out += ".";
            break;
        case Piece::Digit:
            if (!afterPoint) {
                emitIntegral(slots[size_t(integralSeen++)]);
            } else if (fractionAt < fraction.size()) {
                out += fraction[fractionAt++];
            }
            break;
        }
    }
    return out;
}

// Custom formats, in phases: pick the section, parse it, scale and round the magnitude, and
// write it out. The zero section applies to values that round to zero too.
std::string Custom(Decimal d, std::string_view format) {
    const std::vector<std::string> sections = Sections(format);
    bool showMinus = false;
    const std::string section = PickSection(sections, d.negative, showMinus);
    const Pattern pat = ParseSection(section, format);

    Decimal magnitude = d;
    magnitude.negative = false;
    // Scaling only moves the point, and must come before rounding. In "0,,.0" the value 1234567
    // goes from point 7 to 1 and prints "1.2"; in "0%" the value 0.25 prints "25%".
    if (!magnitude.digits.empty()) magnitude.point += 2 * pat.percent - 3 * pat.scaleThousands;
    RoundToFraction(magnitude, pat.fractionPlaceholders);
    // Works on the rounded value: -0.004 in "0.00;(0.00);none" first picks the negative section,
    // rounds to zero and prints "none". The recursion is one level deep, because a section has no
    // unquoted ';' left to split at.
    if (magnitude.IsZero() && sections.size() >= 3 && !sections[2].empty() && section != sections[2])
        return Custom(Decimal{}, sections[2]);
    return Emit(pat, magnitude, showMinus);
}

} // namespace

std::string FormatInteger(int64_t value, std::string_view format) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
    // 9223372036854775808 does not fit the signed type.
    const uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    Standard s;
    if (format.empty()) return std::to_string(value);
    if (!ParseStandard(format, s)) return Custom(FromMagnitude(negative, magnitude), format);
    const Decimal d = FromMagnitude(negative, magnitude);
    switch (s.letter) {
    case 'D': {
        std::string digits = std::to_string(magnitude);
        // Precision counts digits without the sign, so -5 with "D3" gives "-005".
        if (int(digits.size()) < s.precision) digits.insert(0, size_t(s.precision) - digits.size(), '0');
        return (negative ? "-" : "") + digits;
    }
    // A negative value shows its 64-bit two's complement, so -1 gives sixteen F digits.
    case 'X': return Hex(uint64_t(value), s.precision, s.original == 'X');
    case 'G': return s.precision <= 0 ? std::to_string(value) : General(d, s.precision, s.original == 'g' ? 'e' : 'E');
    default: return StandardCommon(d, s, format);
    }
}

std::string FormatUnsigned(uint64_t value, std::string_view format) {
    Standard s;
    if (format.empty()) return std::to_string(value);
    // Same steps as FormatInteger, kept separate so that values above the int64_t maximum keep
    // their full magnitude.
    if (!ParseStandard(format, s)) return Custom(FromMagnitude(false, value), format);
    const Decimal d = FromMagnitude(false, value);
    switch (s.letter) {
    case 'D': {
        std::string digits = std::to_string(value);
        if (int(digits.size()) < s.precision) digits.insert(0, size_t(s.precision) - digits.size(), '0');
        return digits;
    }
    case 'X': return Hex(value, s.precision, s.original == 'X');
    case 'G': return s.precision <= 0 ? std::to_string(value) : General(d, s.precision, s.original == 'g' ? 'e' : 'E');
    default: return StandardCommon(d, s, format);
    }
}

std::string FormatDouble(double value, std::string_view format) {
    Standard s;
    const bool standard = ParseStandard(format, s);
    // The letter may be read only when standard is true, as ParseStandard leaves s unset
    // otherwise.
    if (format.empty() || (standard && (s.letter == 'R' || (s.letter == 'G' && s.precision <= 0))))
        return DoubleToText(value);
    if (!std::isfinite(value)) {
        // D and X are refused here as well, so they fail for infinities and NaN just as they do
        // for finite doubles.
        if (standard && (s.letter == 'D' || s.letter == 'X')) Invalid(format);
        return DoubleToText(value);
    }
    const Decimal d = FromDouble(value);
    if (!standard) return Custom(d, format);
    switch (s.letter) {
    case 'D':
    // Invalid does not return, so control cannot fall through into G.
    case 'X': Invalid(format);
    case 'G': return General(d, s.precision, s.original == 'g' ? 'e' : 'E');
    default: return StandardCommon(d, s, format);
    }
}

} // namespace velmor
