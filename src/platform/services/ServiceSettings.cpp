/*
 * Reads service settings from the profile: SettingsOf turns a missing or non-object entry into an
 * empty object, so the field readers find nothing there and callers get their defaults.
 */
#include "platform/services/ServiceSettings.h"

#include <stdexcept>

namespace velmor::platform::services {

nlohmann::json SettingsOf(const PlatformProfile& profile, const std::string& service) {
    const nlohmann::json& services = *profile.services;
    if (!services.is_object()) return nlohmann::json::object();
    auto it = services.find(service);
    if (it == services.end() || !it->is_object()) return nlohmann::json::object();
    return *it;
}

std::optional<std::string> TextField(const nlohmann::json& settings, const std::string& field) {
    auto it = settings.find(field);
    if (it == settings.end() || it->is_null()) return std::nullopt;
    // Strings skip dump(), which would add quotes and escapes.
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

bool BoolField(const nlohmann::json& settings, const std::string& field, bool fallback) {
    auto it = settings.find(field);
    if (it == settings.end() || it->is_null()) return fallback;
    // Nothing is converted: 1 or "true" throws, while null takes the fallback.
    if (!it->is_boolean()) throw std::invalid_argument("services setting \"" + field + "\" must be true or false");
    return it->get<bool>();
}

} // namespace velmor::platform::services
