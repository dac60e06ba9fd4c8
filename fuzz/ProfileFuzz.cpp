// Fuzz entry point for platform profiles (--profile files): the JSON read with the nesting
// limit and every field's type and range checks. Any outcome but a typed error or success is
// a finding.
#include <cstdint>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/profile/JsonInput.h"
#include "platform/profile/PlatformProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    nlohmann::json j;
    std::string why;
    if (!ParseJsonInput(std::string_view(reinterpret_cast<const char*>(data), size), j, why)) return 0;
    try {
        PlatformProfile p = PlatformProfile::FromJson(j, PlatformProfile());
        (void)p.ToJson();
    } catch (const std::exception&) {
    }
    return 0;
}
