/*
 * Turns loosely typed JSON values into C++ values, or into a default when they are absent or do
 * not convert. The anonymous-namespace converters pick a rule by the stored JSON type and throw
 * ConversionError. Object2 wraps them, logging the failure and returning the default. The list and
 * map accessors first find the element, then hand it to the matching Object2* method, so the
 * conversion rules sit in one place. No state is kept between calls.
 */
#include "host/diagnostics/StringParser.h"

#include <stdexcept>

#include "host/core/ScriptHost.h"
#include "host/diagnostics/CompositeFormat.h"
#include "host/diagnostics/ValueConversion.h"
#include "platform/lua/Logger.h"

namespace velmor {
namespace {

using Json = nlohmann::json;
using Kind = Json::value_t;

// A discarded value is what Json::parse yields for malformed text when exceptions are off; it
// counts as null here.
bool IsAbsent(const Json& data) { return data.is_null() || data.is_discarded(); }

[[noreturn]] void InvalidCast() {
    throw ConversionError(ConversionFailure::InvalidCast, "Object must implement IConvertible.");
}

// Object2 filters null out beforehand, so the default branch is for lists, maps and other
// non-scalar kinds. A float rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
int32_t ToInt(const Json& v) {
    switch (v.type()) {
    case Kind::number_integer: return Int64ToInt32(v.get<int64_t>());
    // The JSON parser stores a non-negative integer literal as unsigned, so a parsed 5 arrives
    // here and a parsed -5 in the case above. Both are needed.
    case Kind::number_unsigned: return UInt64ToInt32(v.get<uint64_t>());
    case Kind::number_float: return DoubleToInt32(v.get<double>());
    case Kind::boolean: return v.get<bool>() ? 1 : 0;
    case Kind::string: return ParseInt32(v.get_ref<const std::string&>());
    default: InvalidCast();
    }
}

int64_t ToLong(const Json& v) {
    switch (v.type()) {
    case Kind::number_integer: return v.get<int64_t>();
    case Kind::number_unsigned: return UInt64ToInt64(v.get<uint64_t>());
    case Kind::number_float: return DoubleToInt64(v.get<double>());
    case Kind::boolean: return v.get<bool>() ? 1 : 0;
    case Kind::string: return ParseInt64(v.get_ref<const std::string&>());
    default: InvalidCast();
    }
}

// F is the target type and `parse` its own text parser, so a text is rounded once, directly to F.
// Large integers may lose digits: 16777217 becomes 16777216 as a float.
template <class F>
F ToFloating(const Json& v, F (*parse)(std::string_view)) {
    switch (v.type()) {
    case Kind::number_integer: return F(v.get<int64_t>());
    case Kind::number_unsigned: return F(v.get<uint64_t>());
    case Kind::number_float: return F(v.get<double>());
    case Kind::boolean: return v.get<bool>() ? F(1) : F(0);
    case Kind::string: return parse(v.get_ref<const std::string&>());
    default: InvalidCast();
    }
}

float ToFloat(const Json& v) { return ToFloating<float>(v, &ParseFloat); }
double ToDouble(const Json& v) { return ToFloating<double>(v, &ParseDouble); }

bool ToBool(const Json& v) {
    switch (v.type()) {
    case Kind::number_integer: return v.get<int64_t>() != 0;
    case Kind::number_unsigned: return v.get<uint64_t>() != 0;
    case Kind::number_float: return v.get<double>() != 0; // NaN is true
    case Kind::boolean: return v.get<bool>();
    // Texts are stricter than numbers: the number 1 is true, but the text "1" is a format failure,
    // since ParseBool takes only the two words.
    case Kind::string: return ParseBool(v.get_ref<const std::string&>());
    default: InvalidCast();
    }
}

// One scheme for the five single-value conversions: absent -> warning, failure -> error.
template <class T, T (*Convert)(const Json&)>
T Object2(const Json& data, T defaultValue, const char* typeName) {
    // Tested before Convert, which would otherwise report a null as an invalid cast, with an error
    // instead of a warning.
    if (IsAbsent(data)) {
        ScriptLogger().Warning(std::string("Can not convert null to ") + typeName + ".");
        return defaultValue;
    }
    // Only ConversionError is turned into the default; an exception of another type passes through
    // to the caller.
    try {
        return Convert(data);
    } catch (const ConversionError& e) {
        ScriptLogger().Error(std::string("Can not convert ") + ValueText(data) + " to " + typeName + " with " + e.KindName());
        return defaultValue;
    }
}

// A null is not a list either, so it throws here instead of giving the accessor's default. `who`
// names the accessor in the message.
const Json& RequireList(const Json& data, const char* who) {
    if (!data.is_array()) throw std::invalid_argument(std::string(who) + ": the data is not a list");
    return data;
}

const Json& RequireMap(const Json& data, const char* who) {
    if (!data.is_object()) throw std::invalid_argument(std::string(who) + ": the data is not a map");
    return data;
}

// The list item at `index`, or nullptr when the index is outside the list.
const Json* Item(const Json& list, int index, const char* who) {
    // Must come before size(): the library reports size 0 for null and 1 for a scalar, so a wrong
    // type could pass for a short list.
    RequireList(list, who);
    if (index < 0 || size_t(index) >= list.size()) return nullptr;
    return &list[size_t(index)];
}

// Returns a pointer into `map`, valid only while the map is left unchanged. A key holding null
// still gives a non-null pointer, so it reaches the warning in Object2, while a missing key stays
// silent.
const Json* Entry(const Json& map, const std::string& key, const char* who) {
    RequireMap(map, who);
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// The entry's text form as a JSON text, keeping an absent value absent.
Json TextOf(const Json& value) { return IsAbsent(value) ? Json() : Json(ValueText(value)); }

// Malformed text comes back from the parser as a discarded value, not an exception. The kind test
// then drops valid JSON of another shape: "[1]" parsed as an object gives none.
std::optional<Json> ParseAs(std::optional<std::string_view> str, Kind kind) {
    if (!str) return std::nullopt;
    Json parsed = Json::parse(str->begin(), str->end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || parsed.type() != kind) return std::nullopt;
    return parsed;
}

} // namespace

std::string StringParser::Format(std::optional<std::string_view> format, const std::vector<Json>& args) {
    std::vector<Json> copy;
    copy.reserve(args.size());
    // Nulls are replaced one for one and never skipped, so each {n} still refers to the same
    // argument.
    for (const Json& a : args) copy.push_back(IsAbsent(a) ? Json("") : a);
    return CompositeFormat(format.value_or(std::string_view()), copy);
}

std::optional<std::string> StringParser::Object2String(const Json& data, std::optional<std::string> defaultValue) {
    if (IsAbsent(data)) {
        ScriptLogger().Warning("data is null");
        return defaultValue;
    }
    return ValueText(data);
}

int32_t StringParser::Object2Int(const Json& data, int32_t defaultValue) {
    return Object2<int32_t, &ToInt>(data, defaultValue, "int");
}

int64_t StringParser::Object2Long(const Json& data, int64_t defaultValue) {
    return Object2<int64_t, &ToLong>(data, defaultValue, "long");
}

float StringParser::Object2Float(const Json& data, float defaultValue) {
    return Object2<float, &ToFloat>(data, defaultValue, "float");
}

double StringParser::Object2Double(const Json& data, double defaultValue) {
    return Object2<double, &ToDouble>(data, defaultValue, "double");
}

bool StringParser::Object2Bool(const Json& data, bool defaultValue) {
    return Object2<bool, &ToBool>(data, defaultValue, "bool");
}

// Two different fallbacks: index 5 of a two-item list returns `defaultValue`, but a null item
// inside the list returns none, with a warning.
std::optional<std::string> StringParser::ListItem2String(const Json& data, int index,
                                                         std::optional<std::string> defaultValue) {
    const Json* item = Item(data, index, "ListItem2String");
    return item ? Object2String(*item, std::nullopt) : defaultValue;
}

// With a default of 7, an index outside the list gives 7, while an item "abc" logs an error and
// gives 0.
int32_t StringParser::ListItem2Int(const Json& data, int index, int32_t defaultValue) {
    const Json* item = Item(data, index, "ListItem2Int");
    return item ? Object2Int(*item, 0) : defaultValue;
}

int64_t StringParser::ListItem2Long(const Json& data, int index, int64_t defaultValue) {
    const Json* item = Item(data, index, "ListItem2Long");
    return item ? Object2Long(*item, 0) : defaultValue;
}

bool StringParser::ListItem2Bool(const Json& data, int index, bool defaultValue) {
    const Json* item = Item(data, index, "ListItem2Bool");
    return item ? Object2Bool(*item, false) : defaultValue;
}

// Unlike the list accessors, this passes `defaultValue` on to the conversion, so with a default of
// 7 both a missing key and an entry "abc" give 7.
int32_t StringParser::DicItem2Int(const Json& data, const std::string& key, int32_t defaultValue) {
    const Json* entry = Entry(data, key, "DicItem2Int");
    return entry ? Object2Int(*entry, defaultValue) : defaultValue;
}

int64_t StringParser::DicItem2Long(const Json& data, const std::string& key, int64_t defaultValue) {
    const Json* entry = Entry(data, key, "DicItem2Long");
    return entry ? Object2Long(*entry, defaultValue) : defaultValue;
}

// Going through the text makes the number 1 fail here and return the default, although Object2Bool
// on the same value would give true.
bool StringParser::DicItem2Bool(const Json& data, const std::string& key, bool defaultValue) {
    const Json* entry = Entry(data, key, "DicItem2Bool");
    return entry ? Object2Bool(TextOf(*entry), defaultValue) : defaultValue;
}

// The detour through text affects booleans: Object2Float turns true into 1, but its text is no
// number, so a boolean entry gives the default.
float StringParser::DicItem2Float(const Json& data, const std::string& key, float defaultValue) {
    const Json* entry = Entry(data, key, "DicItem2Float");
    return entry ? Object2Float(TextOf(*entry), defaultValue) : defaultValue;
}

std::optional<std::string> StringParser::DicItem2String(const Json& data, const std::string& key,
                                                        std::optional<std::string> defaultValue) {
    const Json* entry = Entry(data, key, "DicItem2String");
    return entry ? Object2String(TextOf(*entry), defaultValue) : defaultValue;
}

// A null or a value of another kind gives none without a log line, unlike the scalar accessors.
std::optional<nlohmann::json> StringParser::DicItem2Dic(const Json& data, const std::string& key) {
    const Json* entry = Entry(data, key, "DicItem2Dic");
    if (!entry || !entry->is_object()) return std::nullopt;
    return *entry;
}

std::optional<nlohmann::json> StringParser::String2List(std::optional<std::string_view> str) {
    return ParseAs(str, Kind::array);
}

std::optional<nlohmann::json> StringParser::String2Dict(std::optional<std::string_view> str) {
    return ParseAs(str, Kind::object);
}

// The item is parsed from its text, so a string item that itself holds a JSON object is unpacked.
// An absent item returns none before that, without a warning.
std::optional<nlohmann::json> StringParser::ListItem2Dic(const Json& list, int index) {
    const Json* item = Item(list, index, "ListItem2Dic");
    if (!item || IsAbsent(*item)) return std::nullopt;
    return String2Dict(ValueText(*item));
}

} // namespace velmor
