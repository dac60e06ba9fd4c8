#pragma once
// Typed reads out of loosely typed JSON trees. Every accessor takes a default and never fails
// towards its caller: a missing or unconvertible value gives the default (or the fixed
// fallback of the list accessors) and one line in the script-binding logger, a warning for an
// absent value and an error for a failed conversion. A JSON null counts as an absent value.
//
// Conversions follow ValueConversion.h: integers from integers, from floating point (halves to
// even), from booleans and from decimal texts; failures are FormatException, OverflowException
// and InvalidCastException (lists and maps). The class keeps no state.
//
// Passing something other than a list to the ListItem* accessors, or other than a map to the
// DicItem* accessors, is a caller error (std::invalid_argument).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmor {

class StringParser {
public:
    using Json = nlohmann::json;

    // Composite formatting: {n[,alignment][:format]}. An absent `format` is the empty text and
    // a null argument the empty text. Throws FormatError for a malformed format.
    static std::string Format(std::optional<std::string_view> format, const std::vector<Json>& args);

    static std::optional<std::string> Object2String(const Json& data,
                                                    std::optional<std::string> defaultValue = std::nullopt);
    static int32_t Object2Int(const Json& data, int32_t defaultValue = 0);
    static int64_t Object2Long(const Json& data, int64_t defaultValue = 0);
    static float Object2Float(const Json& data, float defaultValue = 0);
    static double Object2Double(const Json& data, double defaultValue = 0);
    static bool Object2Bool(const Json& data, bool defaultValue = false);

    // An index outside the list gives `defaultValue` silently; an item that is present but
    // does not convert gives the fixed fallback (none, 0, false), not `defaultValue`.
    static std::optional<std::string> ListItem2String(const Json& data, int index,
                                                      std::optional<std::string> defaultValue = std::nullopt);
    static int32_t ListItem2Int(const Json& data, int index, int32_t defaultValue = 0);
    static int64_t ListItem2Long(const Json& data, int index, int64_t defaultValue = 0);
    static bool ListItem2Bool(const Json& data, int index, bool defaultValue = false);

    // A missing key gives `defaultValue` silently. Int and Long convert the value itself; Bool,
    // Float and String convert its text form, so a boolean entry converts to bool and a
    // numeric entry does not.
    static int32_t DicItem2Int(const Json& data, const std::string& key, int32_t defaultValue = 0);
    static int64_t DicItem2Long(const Json& data, const std::string& key, int64_t defaultValue = 0);
    static bool DicItem2Bool(const Json& data, const std::string& key, bool defaultValue = false);
    static float DicItem2Float(const Json& data, const std::string& key, float defaultValue = 0);
    static std::optional<std::string> DicItem2String(const Json& data, const std::string& key,
                                                     std::optional<std::string> defaultValue = std::nullopt);
    // The entry's value when it exists and is a map (a copy); none otherwise.
    static std::optional<Json> DicItem2Dic(const Json& data, const std::string& key);

    // Parses JSON text; none unless the text is JSON of the right kind.
    static std::optional<Json> String2List(std::optional<std::string_view> str);
    static std::optional<Json> String2Dict(std::optional<std::string_view> str);
    // String2Dict of the item's text; none for an index outside the list.
    static std::optional<Json> ListItem2Dic(const Json& list, int index);
};

} // namespace velmor
