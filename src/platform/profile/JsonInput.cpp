#include "platform/profile/JsonInput.h"

namespace velmor::platform {

namespace {
struct TooDeep {};
} // namespace

bool ParseJsonInput(std::string_view text, nlohmann::json& out, std::string& reason) {
    using json = nlohmann::json;
    // Refused while parsing, before the deep tree exists.
    auto limit = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        out = json::parse(text.begin(), text.end(), limit);
        return true;
    } catch (const TooDeep&) {
        reason = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    } catch (const json::parse_error& e) {
        reason = "invalid JSON at byte " + std::to_string(e.byte);
    } catch (const json::exception&) {
        // A number too large for a double (what() would quote it: it is never shown).
        reason = "invalid JSON: a number is out of range";
    }
    out = json();
    return false;
}

} // namespace velmor::platform
