/*
 * Turns a JSON profile into checked platform settings and back. Load reads and parses the file,
 * then FromJson lays the fields it finds over a base profile, so absent fields keep the base's
 * values. A bad field throws std::invalid_argument naming its path, which Load turns into
 * std::runtime_error with the file name in front. ToJson writes the same keys that FromJson reads.
 */
#include "platform/profile/PlatformProfile.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/profile/JsonInput.h"

namespace velmor::platform {

namespace {
// Both names are accepted when parsing, but only engineName is ever written.
struct PlatformRow {
    RuntimePlatform platform;
    const char* cliName;
    const char* engineName;
};
// LinuxEditor has two rows so that "editor" and "linux-editor" both select it. Their engine names
// are equal, so PlatformName gives the same answer whichever row it meets first.
constexpr PlatformRow kPlatforms[] = {
    {RuntimePlatform::Android, "android", "Android"},
    {RuntimePlatform::IOS, "ios", "IPhonePlayer"},
    {RuntimePlatform::WebGL, "webgl", "WebGLPlayer"},
    {RuntimePlatform::LinuxEditor, "editor", "LinuxEditor"},
    {RuntimePlatform::WindowsEditor, "windows-editor", "WindowsEditor"},
    {RuntimePlatform::MacEditor, "mac-editor", "OSXEditor"},
    {RuntimePlatform::LinuxEditor, "linux-editor", "LinuxEditor"},
    {RuntimePlatform::WindowsPlayer, "windows", "WindowsPlayer"},
    {RuntimePlatform::MacPlayer, "mac", "OSXPlayer"},
    {RuntimePlatform::LinuxPlayer, "linux", "LinuxPlayer"},
};

const char* ReachabilityName(NetworkReachability r) {
    switch (r) {
    case NetworkReachability::NotReachable: return "none";
    case NetworkReachability::ViaCarrierDataNetwork: return "carrier";
    case NetworkReachability::ViaLocalAreaNetwork: return "lan";
    }
    // A value outside the enumerators is written as "lan", which ParseReachability can read back.
    return "lan";
}

NetworkReachability ParseReachability(const std::string& s) {
    if (s == "none") return NetworkReachability::NotReachable;
    if (s == "carrier") return NetworkReachability::ViaCarrierDataNetwork;
    if (s == "lan") return NetworkReachability::ViaLocalAreaNetwork;
    throw std::invalid_argument("profile: device.reachability must be none, carrier or lan, not '" + s + "'");
}

// Copies one optional field. A missing key leaves `out` as it was, and so does a failed
// conversion, because the assignment comes after it. A JSON null counts as present, so for a
// string field it is a wrong type.
template <class T>
void Take(const nlohmann::json& obj, const char* key, T& out, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    try {
        out = it->get<T>();
    } catch (const nlohmann::json::exception&) {
        throw std::invalid_argument("profile: field '" + where + key + "' has the wrong type");
    }
}

// Without this check a misspelt key would be ignored and the base value kept unnoticed. `where` is
// the path prefix for the message: "device." and "dpy" give 'device.dpy'.
void RejectUnknown(const nlohmann::json& obj, std::initializer_list<const char*> known, const std::string& where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) throw std::invalid_argument("profile: unknown field '" + where + it.key() + "'");
    }
}
// A number within [lo, hi]: out-of-range and non-finite values are refused with the field
// named, instead of wrapping or turning into infinity. Integers must be whole.
template <class T>
void TakeNumber(const nlohmann::json& obj, const char* key, T& out, const std::string& where, double lo, double hi) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    const std::string field = where + key;
    if (!it->is_number()) throw std::invalid_argument("profile: field '" + field + "' has the wrong type");
    // Read as a double whatever T is, so that the range is tested before the narrowing cast:
    // 4294967297 is refused here rather than wrapped to 1 in a 32-bit field.
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < lo || v > hi)
        throw std::invalid_argument("profile: field '" + field + "' must be between " + fmt::format("{}", lo) +
                                    " and " + fmt::format("{}", hi));
    // This looks at how the number was written, not at its value: 1080.0 is parsed as floating
    // point and refused just like 1080.5.
    if (std::is_integral_v<T> && !it->is_number_integer())
        throw std::invalid_argument("profile: field '" + field + "' must be a whole number");
    out = static_cast<T>(v);
}

constexpr double kMaxScreenPixels = 65536;
} // namespace

// Matching is exact and case-sensitive: "android" and "Android" are found through different
// columns, while "ANDROID" throws.
RuntimePlatform ParsePlatform(std::string_view name) {
    for (const auto& row : kPlatforms)
        if (name == row.cliName || name == row.engineName) return row.platform;
    throw std::invalid_argument("unknown platform '" + std::string(name) +
                                "' (android, ios, webgl, editor, windows-editor, mac-editor, linux-editor, windows, mac, linux)");
}

const char* PlatformName(RuntimePlatform platform) {
    for (const auto& row : kPlatforms)
        if (row.platform == platform) return row.engineName;
    // Fallback for a platform without a row in the table.
    return "LinuxPlayer";
}

bool IsMobilePlatform(RuntimePlatform p) { return p == RuntimePlatform::Android || p == RuntimePlatform::IOS; }

bool IsEditorPlatform(RuntimePlatform p) {
    return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::MacEditor || p == RuntimePlatform::LinuxEditor;
}

// Derives every folder from the current directory at the time of the call, without creating any.
// Started in /srv/game, it gives /srv/game/install, /srv/game/data and
// /srv/game/install/AppAssets.
PlatformProfile PlatformProfile::Defaults() {
    PlatformProfile p;
    std::string cwd = std::filesystem::current_path().generic_string();
    p.workingDirectory = cwd;
    p.installDataFolder = cwd + "/install";
    p.persistentDataFolder = cwd + "/data";
    p.packagedAssetFolder = p.installDataFolder + "/AppAssets";
    return p;
}

// The base arrives by value and is returned only after all checks have passed, so a throw never
// hands back a half-applied profile.
PlatformProfile PlatformProfile::FromJson(const nlohmann::json& j, PlatformProfile p) {
    if (!j.is_object()) throw std::invalid_argument("profile: the top level must be an object");
    RejectUnknown(j, {"platform", "installDataFolder", "persistentDataFolder", "packagedAssetFolder", "workingDirectory",
                      "device", "services"}, "");
    if (auto it = j.find("platform"); it != j.end()) {
        if (!it->is_string()) throw std::invalid_argument("profile: field 'platform' has the wrong type");
        p.platform = ParsePlatform(it->get<std::string>());
    }
    // Each folder is taken independently. Setting only installDataFolder leaves
    // packagedAssetFolder at the base's path; it is not derived again.
    Take(j, "installDataFolder", p.installDataFolder, "");
    Take(j, "persistentDataFolder", p.persistentDataFolder, "");
    Take(j, "packagedAssetFolder", p.packagedAssetFolder, "");
    Take(j, "workingDirectory", p.workingDirectory, "");
    // Replaces the base's services whole instead of merging into them; their content is not
    // checked here.
    if (auto it = j.find("services"); it != j.end()) p.services = *it;
    if (auto it = j.find("device"); it != j.end()) {
        const auto& d = *it;
        if (!d.is_object()) throw std::invalid_argument("profile: field 'device' must be an object");
        RejectUnknown(d, {"model", "operatingSystem", "uniqueId", "appVersion", "language", "screenWidth", "screenHeight",
                          "dpi", "safeArea", "reachability", "installedPackages", "tickCount"}, "device.");
        auto& dev = p.device;
        Take(d, "model", dev.model, "device.");
        Take(d, "operatingSystem", dev.operatingSystem, "device.");
        Take(d, "uniqueId", dev.uniqueId, "device.");
        Take(d, "appVersion", dev.appVersion, "device.");
        Take(d, "language", dev.language, "device.");
        TakeNumber(d, "screenWidth", dev.screenWidth, "device.", 1, kMaxScreenPixels);
        TakeNumber(d, "screenHeight", dev.screenHeight, "device.", 1, kMaxScreenPixels);
        TakeNumber(d, "dpi", dev.dpi, "device.", 1, 100000);
        Take(d, "installedPackages", dev.installedPackages, "device.");
        // A double holds every 32-bit integer exactly, so both limits compare without rounding.
        TakeNumber(d, "tickCount", dev.tickCount, "device.", INT32_MIN, INT32_MAX);
        if (auto r = d.find("reachability"); r != d.end()) {
            if (!r->is_string()) throw std::invalid_argument("profile: field 'device.reachability' has the wrong type");
            dev.reachability = ParseReachability(r->get<std::string>());
        }
        if (auto s = d.find("safeArea"); s != d.end()) {
            if (!s->is_array() || s->size() != 4)
                throw std::invalid_argument("profile: field 'device.safeArea' must be [x, y, width, height]");
            // Repacks the array as an object so that TakeNumber can look up each part and name it:
            // [0, 50, 1080, -1] fails as 'device.safeArea.height'. The inner pairs start with
            // strings, which is what makes nlohmann build an object here.
            const nlohmann::json area{{"x", (*s)[0]}, {"y", (*s)[1]}, {"width", (*s)[2]}, {"height", (*s)[3]}};
            TakeNumber(area, "x", dev.safeArea.x, "device.safeArea.", 0, kMaxScreenPixels);
            TakeNumber(area, "y", dev.safeArea.y, "device.safeArea.", 0, kMaxScreenPixels);
            TakeNumber(area, "width", dev.safeArea.width, "device.safeArea.", 0, kMaxScreenPixels);
            TakeNumber(area, "height", dev.safeArea.height, "device.safeArea.", 0, kMaxScreenPixels);
        }
    }
    return p;
}

PlatformProfile PlatformProfile::Load(const std::string& file, PlatformProfile base) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read profile file '" + file + "'");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    nlohmann::json j;
    std::string why;
    if (!ParseJsonInput(text, j, why)) throw std::runtime_error("profile file '" + file + "' is not valid JSON: " + why);
    try {
        return FromJson(j, std::move(base));
    } catch (const std::invalid_argument& e) {
        // Callers thus get one exception type for a file that cannot be read, parsed or accepted.
        // A wrong dpi type in p.json reads "p.json: profile: field 'device.dpi' has the wrong
        // type".
        throw std::runtime_error(file + ": " + e.what());
    }
}

nlohmann::json PlatformProfile::ToJson() const {
    const auto& d = device;
    // nlohmann turns a brace list into an object only when each element is a pair starting with a
    // string. The four safeArea numbers are not such pairs, so they become the array of four that
    // FromJson expects.
    return {
        {"platform", PlatformName(platform)},
        {"installDataFolder", installDataFolder},
        {"persistentDataFolder", persistentDataFolder},
        {"packagedAssetFolder", packagedAssetFolder},
        {"workingDirectory", workingDirectory},
        {"device",
         {{"model", d.model},
          {"operatingSystem", d.operatingSystem},
          {"uniqueId", d.uniqueId},
          {"appVersion", d.appVersion},
          {"language", d.language},
          {"screenWidth", d.screenWidth},
          {"screenHeight", d.screenHeight},
          {"dpi", d.dpi},
          {"safeArea", {d.safeArea.x, d.safeArea.y, d.safeArea.width, d.safeArea.height}},
          {"reachability", ReachabilityName(d.reachability)},
          {"installedPackages", d.installedPackages},
          {"tickCount", d.tickCount}}},
        {"services", *services},
    };
}

} // namespace velmor::platform
