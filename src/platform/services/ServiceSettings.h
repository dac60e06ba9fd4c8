#pragma once
// Reading the simulated services' settings from the platform profile's "services" object.
// Each service has its own member ("crashReports", "attribution", "advertising"); a missing
// member or field takes the service's default.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/profile/PlatformProfile.h"

namespace velmor::platform::services {

// The service's settings object; an empty object when the profile has none.
nlohmann::json SettingsOf(const PlatformProfile& profile, const std::string& service);
// A text field: a JSON string as it is, any other JSON value as its compact JSON text, none
// when the field is absent or null.
std::optional<std::string> TextField(const nlohmann::json& settings, const std::string& field);
// A boolean field; throws std::invalid_argument naming the field when it is not a boolean.
bool BoolField(const nlohmann::json& settings, const std::string& field, bool fallback);

} // namespace velmor::platform::services
