// Typed reads: each case names the value, the default, the result and the exact log line.
#include <gtest/gtest.h>

#include "host/diagnostics/NumberFormat.h"
#include "host/diagnostics/StringParser.h"
#include "support/AppFixture.h"

namespace velmor {
namespace {

using Json = nlohmann::json;
using platform::LogType;

// The parser reports through the script-binding logger, which writes to the application's
// engine log while no Lua state runs.
class StringParserTest : public test::AppTest {
public:
    void SetUp() override {
        MakeApp();
        // Expected error lines stay off the console. The history is still filled, and TakeLine
        // reads the lines from there.
        engine().Log().SetConsoleEnabled(false);
    }
    // The one line logged since the last call ("" when none), with its kind.
    std::string TakeLine(LogType* type = nullptr) {
        // auto drops any reference that History() may return, so h is separate from the log's own
        // list when the next statement clears it.
        auto h = engine().Log().History();
        engine().Log().ClearHistory();
        // A second line fails the test here, yet the function goes on and returns the first one.
        // An ASSERT macro can't be used in a function that returns a value.
        EXPECT_LE(h.size(), 1u);
        if (h.empty()) return "";
        // With no line logged, the caller's variable keeps the value it had.
        if (type) *type = h[0].type;
        return h[0].message;
    }
};

// One row of a conversion table. The braces build the Json by its usual rules, so 2.5 is a float
// number, 12 an integer, "12" a string and nullptr a JSON null, and the parser sees four different
// kinds.
template <class T>
struct Case {
    Json data;
    T defaultValue;
    T expected;
    const char* log; // "" for no line
};

// Runs each row through convert(data, default) and compares result, log text and log kind. T has
// to be named by the caller because a braced table can't deduce it; F is deduced from the function
// passed.
template <class T, class F>
void Check(StringParserTest& t, F convert, const std::vector<Case<T>>& cases) {
    // The conversion must come before TakeLine, so that the line taken belongs to this row. EXPECT
    // macros let the remaining rows run after a mismatch, and the dumped value names the row.
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.data, c.defaultValue), c.expected) << c.data.dump();
        LogType type{};
        EXPECT_EQ(t.TakeLine(&type), c.log) << c.data.dump();
        // The expected kind comes from the expected text: a line containing "null" must be a
        // Warning, another non-empty line an Error, and with no line the kind isn't checked. A new
        // row whose bad value happens to contain "null" would be expected as a Warning too.
        if (std::string(c.log).find("null") != std::string::npos) {
            EXPECT_EQ(type, LogType::Warning);
        } else if (*c.log) {
            EXPECT_EQ(type, LogType::Error);
        }
    }
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A fraction is rounded only when it
// is a number; the text "1.5" is a format error. 2147483647.5 overflows because its even neighbour
// is 2147483648, one above the int range, while -2147483648 still fits. A null gets its own
// message without an exception name.
TEST_F(StringParserTest, Object2Int) {
    Check<int32_t>(*this, StringParser::Object2Int, {
        {2.5, 9, 2, ""},
        {3.5, 9, 4, ""},
        {-2.5, 9, -2, ""},
        {12, 9, 12, ""},
        {"12", 9, 12, ""},
        {" -7\t", 9, -7, ""},
        {true, 9, 1, ""},
        {"1.5", 9, 9, "Can not convert 1.5 to int with FormatException"},
        {"abc", 9, 9, "Can not convert abc to int with FormatException"},
        {2147483648LL, 9, 9, "Can not convert 2147483648 to int with OverflowException"},
        {-2147483648LL, 9, -2147483647 - 1, ""},
        {2147483647.5, 9, 9, "Can not convert 2147483647.5 to int with OverflowException"},
        {"99999999999", 9, 9, "Can not convert 99999999999 to int with OverflowException"},
        {Json::array({1}), 9, 9, "Can not convert [1] to int with InvalidCastException"},
        {nullptr, 9, 9, "Can not convert null to int."},
    });
}

// Both ends of the 64-bit range are tried as text and the upper end also as a number.
// 9223372036854775808 needs the ULL suffix, as it fits only an unsigned type, and must be refused
// rather than wrapped to a negative value.
TEST_F(StringParserTest, Object2Long) {
    Check<int64_t>(*this, StringParser::Object2Long, {
        {9223372036854775807LL, 0, 9223372036854775807LL, ""},
        {9223372036854775808ULL, 5, 5, "Can not convert 9223372036854775808 to long with OverflowException"},
        {"-9223372036854775808", 0, INT64_MIN, ""},
        {"9223372036854775808", 5, 5, "Can not convert 9223372036854775808 to long with OverflowException"},
        {-3.5, 0, -4, ""},
        {"x", 5, 5, "Can not convert x to long with FormatException"},
        {nullptr, 5, 5, "Can not convert null to long."},
    });
}

// Decimal text may hold thousands separators, outer spaces, a bare leading point and an exponent:
// " -.5e1 " is -0.5 times 10, so -5. Expected values such as 1.125 and 1234.5 are exact in binary,
// which lets EXPECT_EQ compare them. Empty text is a format error, hence the two spaces in its
// message.
TEST_F(StringParserTest, Object2FloatAndDouble) {
    Check<float>(*this, StringParser::Object2Float, {
        {1.125, 0, 1.125f, ""},
        {"1,234.5", 0, 1234.5f, ""},
        {" -.5e1 ", 0, -5.0f, ""},
        {"1e3", 0, 1000.0f, ""},
        {true, 0, 1.0f, ""},
        {7, 0, 7.0f, ""},
        {"1.2.3", 3, 3, "Can not convert 1.2.3 to float with FormatException"},
        {"", 3, 3, "Can not convert  to float with FormatException"},
        {Json::object(), 3, 3, "Can not convert {} to float with InvalidCastException"},
        {nullptr, 3, 3, "Can not convert null to float."},
    });
    // Text beyond the double range, such as 1e400, becomes infinity without a log line, unlike the
    // integer reads, which report an overflow. An exponent with no digits before it is a format
    // error.
    Check<double>(*this, StringParser::Object2Double, {
        {"0.1", 0, 0.1, ""},
        {"Infinity", 0, HUGE_VAL, ""},
        {"1e400", 0, HUGE_VAL, ""},
        {"e5", 2, 2, "Can not convert e5 to double with FormatException"},
        {nullptr, 2, 2, "Can not convert null to double."},
    });
}

// Text must spell true or false, in any letter case and with spaces allowed, while a number counts
// as true when it isn't zero. So the number 1 is accepted and the text "1" is not. That row's
// default is also true, so only the log line shows that the default was used.
TEST_F(StringParserTest, Object2Bool) {
    Check<bool>(*this, StringParser::Object2Bool, {
        {"TRUE", false, true, ""},
        {" false ", true, false, ""},
        {"tRuE", false, true, ""},
        {1, false, true, ""},
        {0.0, true, false, ""},
        {true, false, true, ""},
        {"1", true, true, "Can not convert 1 to bool with FormatException"},
        {"yes", false, false, "Can not convert yes to bool with FormatException"},
        {Json::array(), true, true, "Can not convert [] to bool with InvalidCastException"},
        {nullptr, true, true, "Can not convert null to bool."},
    });
}

TEST_F(StringParserTest, Object2StringUsesTheTextForm) {
    // The optional keeps "no string at all" apart from an empty string.
    struct C { Json data; std::optional<std::string> expected; const char* log; };
    const C cases[] = {
        {"text", "text", ""},
        {12, "12", ""},
        {1.5, "1.5", ""},
        {1e20, "1E+20", ""},
        {false, "False", ""},
        {Json::parse(R"({"a":[1,2]})"), R"({"a":[1,2]})", ""},
        {nullptr, std::nullopt, "data is null"},
    };
    for (const C& c : cases) {
        EXPECT_EQ(StringParser::Object2String(c.data), c.expected) << c.data.dump();
        EXPECT_EQ(TakeLine(), c.log);
    }
    // A caller's default replaces the empty result for null.
    EXPECT_EQ(StringParser::Object2String(nullptr, "fallback"), "fallback");
    // Discards whatever the null read logged, without checking it.
    TakeLine();
}

TEST_F(StringParserTest, ListItemsUseTheFixedFallbackForBadItems) {
    const Json list = Json::parse(R"([1, "abc", true, null, "TRUE"])");
    // Indexes 9 and -1 both miss the five items, so the caller's default 7 comes back.
    EXPECT_EQ(StringParser::ListItem2Int(list, 9, 7), 7);
    EXPECT_EQ(StringParser::ListItem2Int(list, -1, 7), 7);
    EXPECT_EQ(TakeLine(), "") << "an index outside the list is silent";
    // The caller's default covers only a bad index. Item 1 exists but isn't a number, so the
    // result is the fixed 0 and not 7; likewise the null item below reads as false although true
    // was passed.
    EXPECT_EQ(StringParser::ListItem2Int(list, 1, 7), 0);
    EXPECT_EQ(TakeLine(), "Can not convert abc to int with FormatException");
    EXPECT_EQ(StringParser::ListItem2Long(list, 0, 7), 1);
    EXPECT_EQ(StringParser::ListItem2Bool(list, 3, true), false);
    // The history was last cleared before the Long read, so TakeLine's limit of one line also
    // shows that reading item 0 logged nothing.
    EXPECT_EQ(TakeLine(), "Can not convert null to bool.");
    EXPECT_EQ(StringParser::ListItem2Bool(list, 4, false), true);
    // A null item gives no string, not "d"; index 5, one past the end, does give "d".
    EXPECT_EQ(StringParser::ListItem2String(list, 3, "d"), std::nullopt);
    EXPECT_EQ(TakeLine(), "data is null");
    EXPECT_EQ(StringParser::ListItem2String(list, 5, "d"), "d");
    // A value that isn't a list raises instead of falling back.
    EXPECT_THROW(StringParser::ListItem2Int(Json::object(), 0), std::invalid_argument);
}

TEST_F(StringParserTest, DictionaryEntries) {
    const Json map = Json::parse(R"({"one": 1, "yes": true, "none": null, "half": 2.5, "f": 1.5,
                                     "s": "2.25", "word": "x", "list": [1], "map": {"k": 2}})");
    // Returning Json lets one table hold bool, number, string and map results. Json compares
    // integers and floats by value, so an expected 4 matches a float 4.0.
    struct C { std::function<Json()> read; Json expected; const char* log; };
    // Here a bad or null entry yields the caller's default, unlike the list reads, and a missing
    // key yields it silently. The bool read refuses the number 1 and the float read refuses true,
    // shown as "True", though the Object2 functions accept both. For nested maps, value_or turns
    // "no map" into a JSON null, whether the key is missing or holds a list.
    const C cases[] = {
        {[&] { return StringParser::DicItem2Bool(map, "one", true); }, true,
         "Can not convert 1 to bool with FormatException"},
        {[&] { return StringParser::DicItem2Bool(map, "yes"); }, true, ""},
        {[&] { return StringParser::DicItem2Bool(map, "none", true); }, true, "Can not convert null to bool."},
        {[&] { return StringParser::DicItem2Bool(map, "missing", true); }, true, ""},
        {[&] { return StringParser::DicItem2Int(map, "half", 9); }, 2, ""},
        {[&] { return StringParser::DicItem2Int(map, "word", 9); }, 9, "Can not convert x to int with FormatException"},
        {[&] { return StringParser::DicItem2Int(map, "missing", 9); }, 9, ""},
        {[&] { return StringParser::DicItem2Long(map, "one", 9); }, 1, ""},
        {[&] { return StringParser::DicItem2Float(map, "f"); }, 1.5, ""},
        {[&] { return StringParser::DicItem2Float(map, "s"); }, 2.25, ""},
        {[&] { return StringParser::DicItem2Float(map, "yes", 4); }, 4, "Can not convert True to float with FormatException"},
        {[&] { return *StringParser::DicItem2String(map, "one"); }, "1", ""},
        {[&] { return *StringParser::DicItem2String(map, "none", "dflt"); }, "dflt", "data is null"},
        {[&] { return StringParser::DicItem2Dic(map, "map").value_or(nullptr); }, Json::parse(R"({"k":2})"), ""},
        {[&] { return StringParser::DicItem2Dic(map, "list").value_or(nullptr); }, nullptr, ""},
        {[&] { return StringParser::DicItem2Dic(map, "missing").value_or(nullptr); }, nullptr, ""},
    };
    // The row's index goes into the message because a lambda can't be printed.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].read(), cases[i].expected) << "case " << i;
        EXPECT_EQ(TakeLine(), cases[i].log) << "case " << i;
    }
    EXPECT_THROW(StringParser::DicItem2Int(Json::array(), "k"), std::invalid_argument);
}

TEST_F(StringParserTest, ParsingJsonText) {
    EXPECT_EQ(StringParser::String2List("[1, 2]"), Json::parse("[1,2]"));
    // Valid JSON of the wrong kind counts as no result, the same as text that doesn't parse.
    EXPECT_EQ(StringParser::String2List(R"({"a": 1})"), std::nullopt);
    EXPECT_EQ(StringParser::String2List(std::nullopt), std::nullopt);
    EXPECT_EQ(StringParser::String2Dict(R"({"a": 1})"), Json::parse(R"({"a":1})"));
    EXPECT_EQ(StringParser::String2Dict("not json"), std::nullopt);
    EXPECT_EQ(StringParser::String2Dict("[1]"), std::nullopt);
    // The items are strings that themselves contain JSON. ListItem2Dic parses that text, whereas
    // DicItem2Dic above takes a nested object.
    const Json texts = Json::parse(R"(["{\"a\": 1}", "x", null])");
    EXPECT_EQ(StringParser::ListItem2Dic(texts, 0), Json::parse(R"({"a":1})"));
    EXPECT_EQ(StringParser::ListItem2Dic(texts, 1), std::nullopt);
    EXPECT_EQ(StringParser::ListItem2Dic(texts, 2), std::nullopt);
    EXPECT_EQ(StringParser::ListItem2Dic(texts, 3), std::nullopt);
    // No line was taken earlier in this test, so this covers all the failed parses above: they are
    // silent.
    EXPECT_EQ(TakeLine(), "");
}

TEST_F(StringParserTest, Format) {
    // An absent format gives empty text, and a null argument prints as nothing.
    struct C { std::optional<std::string_view> format; std::vector<Json> args; const char* expected; };
    // A width pads but never cuts: {0,5} puts "ab" at the right, {0,-5} at the left, and {0,1}
    // leaves it whole. F2 rounds 1.125 up to 1.13, so it doesn't use the half-to-even rule of the
    // integer reads. {0,6:x4} formats 42 as 002a first and then pads it to six. The last row pads
    // by two, not by its six bytes.
    const C cases[] = {
        {"{0}-{1}", {nullptr, 5}, "-5"},
        {std::nullopt, {1}, ""},
        {"{0} {1} {2} {3}", {true, 1.5, 1e20, "t"}, "True 1.5 1E+20 t"},
        {"[{0,5}|{0,-5}|{0,1}]", {"ab"}, "[   ab|ab   |ab]"},
        {"{0:D5} {1:F2} {2:N0} {0:X} {0,6:x4}", {42, 1.125, 1234567}, "00042 1.13 1,234,567 2A   002a"},
        {"{{{0}}} {0 , 3 :D2}", {7}, "{7}  07"},
        {"{0:0.00}", {"text ignores formats"}, "text ignores formats"},
        {"{0,4}|", {"\xC3\xA9\xF0\x9F\x98\x80"}, "  \xC3\xA9\xF0\x9F\x98\x80|"}, // two code points
    };
    for (const C& c : cases) EXPECT_EQ(StringParser::Format(c.format, c.args), c.expected) << c.expected;

    // With a single argument, "{1}" is out of range. The others have an unclosed or stray brace,
    // an index that is no plain number, or a comma without a width.
    const char* malformed[] = {"{1}", "{0", "{x}", "}", "{0,}", "{0:{}", "{-1}"};
    for (const char* f : malformed) EXPECT_THROW(StringParser::Format(f, {1}), FormatError) << f;
    // D needs an integer, so a fractional number raises.
    EXPECT_THROW(StringParser::Format("{0:D}", {1.5}), FormatError);
}

} // namespace
} // namespace velmor
