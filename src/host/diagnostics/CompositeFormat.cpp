/*
 * Expands placeholders in one left-to-right pass over the format text, copying the text around
 * them to the output byte by byte. Each placeholder is parsed in full, its argument is turned into
 * text by the numeric formatters or by ValueText, and the result is padded to the requested width.
 * Nothing is kept between calls, and a malformed placeholder or bad index throws, so no partial
 * text is returned.
 */
#include "host/diagnostics/CompositeFormat.h"

#include "host/diagnostics/ValueConversion.h"

namespace velmor {
namespace {

// The parse loops stop as soon as a number reaches its limit, so the largest value they compute is
// 999999 * 10 + 9, which fits an int.
constexpr int kMaxIndex = 1000000;
constexpr int kMaxAlignment = 1000000;

size_t CodePoints(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "¤5" (bytes C2 A4 35)
    // counts as 2.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Formatted(const nlohmann::json& value, std::string_view pattern) {
    if (pattern.empty()) return ValueText(value);
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer: return FormatInteger(value.get<int64_t>(), pattern);
    case nlohmann::json::value_t::number_unsigned: return FormatUnsigned(value.get<uint64_t>(), pattern);
    case nlohmann::json::value_t::number_float: return FormatDouble(value.get<double>(), pattern);
    // Null, lists and maps ignore the pattern too, so "{0:F2}" does not throw for them.
    default: return ValueText(value);
    }
}

[[noreturn]] void Malformed() { throw FormatError("Input string was not in a correct format."); }

} // namespace

std::string ValueText(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: return "";
    case nlohmann::json::value_t::string: return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    case nlohmann::json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float: return DoubleToText(value.get<double>());
    // The replace handler turns invalid UTF-8 inside a nested text into U+FFFD, where the default
    // strict handler would throw.
    default: return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

std::string CompositeFormat(std::string_view format, const std::vector<nlohmann::json>& args) {
    std::string out;
    size_t i = 0;
    const size_t n = format.size();
    auto skipSpaces = [&] {
        while (i < n && format[i] == ' ') ++i;
    };
    while (i < n) {
        const char c = format[i];
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            Malformed();
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        ++i; // past '{'
        if (i >= n || format[i] < '0' || format[i] > '9') Malformed();
        int index = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            index = index * 10 + (format[i++] - '0');
            if (index >= kMaxIndex) Malformed();
        }
        skipSpaces();
        int alignment = 0;
        if (i < n && format[i] == ',') {
            ++i;
            skipSpaces();
            bool left = false;
            if (i < n && format[i] == '-') left = true, ++i;
            if (i >= n || format[i] < '0' || format[i] > '9') Malformed();
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                alignment = alignment * 10 + (format[i++] - '0');
                if (alignment >= kMaxAlignment) Malformed();
            }
            if (left) alignment = -alignment;
            skipSpaces();
        }
        std::string pattern;
        if (i < n && format[i] == ':') {
            ++i;
            // The pattern ends at the first '}', with no doubling inside it: in "{0:F1}}}" that
            // brace closes the placeholder and the other two print one literal '}'.
            while (i < n && format[i] != '}') {
                if (format[i] == '{') Malformed();
                pattern.push_back(format[i++]);
            }
        }
        if (i >= n || format[i] != '}') Malformed();
        ++i; // past '}'
        // Tested only once the whole placeholder has parsed, so a malformed one is reported as
        // such even when its index is also out of range.
        if (size_t(index) >= args.size())
            throw FormatError("Index (zero based) must be greater than or equal to zero and less than the size of the "
                              "argument list.");

        std::string text = Formatted(args[size_t(index)], pattern);
        const size_t width = size_t(alignment < 0 ? -alignment : alignment);
        const size_t length = CodePoints(text);
        // A text wider than the alignment is kept whole. For 2.25, "{0,6:F1}" makes "2.3", 3 code
        // points, and puts 3 spaces in front; "{0,-6:F1}" puts them behind.
        if (length < width) {
            if (alignment > 0) text.insert(0, width - length, ' ');
            else text.append(width - length, ' ');
        }
        out += text;
    }
    return out;
}

} // namespace velmor
