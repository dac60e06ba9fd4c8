// Util: conversions, random numbers, Uid and GetTime.
#include <chrono>

#include "host/core/AppContext.h"
#include "host/core/Util.h"
#include "host/diagnostics/ValueConversion.h"

namespace velmor {
namespace {

// The value of a script argument, none counting as 0; failures throw ConversionError.
template <class Out, class FromDouble, class FromInt, class Parse>
Out Convert(const Util::Value& o, FromDouble fromDouble, FromInt fromInt, Parse parse) {
    if (std::holds_alternative<std::monostate>(o)) return Out(0);
    if (const bool* b = std::get_if<bool>(&o)) return Out(*b ? 1 : 0);
    if (const int64_t* i = std::get_if<int64_t>(&o)) return fromInt(*i);
    if (const double* d = std::get_if<double>(&o)) return fromDouble(*d);
    // The tests above leave only the string alternative.
    return parse(std::get<std::string>(o));
}

} // namespace

int32_t Util::Int(const Value& o) {
    return Convert<int32_t>(o, DoubleToInt32, Int64ToInt32, [](const std::string& s) { return ParseInt32(s); });
}

// Integers pass through untouched; a detour through double would lose digits above 2^53.
int64_t Util::Long(const Value& o) {
    return Convert<int64_t>(o, DoubleToInt64, [](int64_t i) { return i; },
                            [](const std::string& s) { return ParseInt64(s); });
}

// Rounds the result to two decimals with halves to even, whatever the source type: 0.125 is scaled
// to 12.5, rounded to 12 and returned as 0.12. NaN and the infinities come back unchanged.
float Util::Float(const Value& o) {
    const float f = Convert<float>(o, [](double d) { return float(d); }, [](int64_t i) { return float(i); },
                                   [](const std::string& s) { return ParseFloat(s); });
    return float(RoundHalfEven(double(f), 2));
}

int Util::Random(int min, int max) { return AppContext::Current().GetEngine().Rand().Range(min, max); }

float Util::Random(float min, float max) { return AppContext::Current().GetEngine().Rand().Range(min, max); }

// Keeps what follows the last underscore: "a_b_42" gives "42", a text ending in an underscore
// gives the empty text, and one without any is returned whole.
std::string Util::Uid(const std::string& uid) {
    const size_t at = uid.find_last_of('_');
    return at == std::string::npos ? uid : uid.substr(at + 1);
}

// Milliseconds since the Unix epoch by the wall clock, so the value can jump when the system clock
// is adjusted.
int64_t Util::GetTime() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace velmor
