#pragma once
// The platform profile: which platform the process pretends to run on, its folders,
// and the device facts the host reads. Loaded from a JSON profile file with sensible
// defaults; every field can be overridden from the command line.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/profile/JsonBox.h"

namespace velmor::platform {

// The run-time platform identifier.
enum class RuntimePlatform {
    Android,
    IOS,
    WebGL,
    WindowsEditor,
    MacEditor,
    LinuxEditor,
    WindowsPlayer,
    MacPlayer,
    LinuxPlayer,
};

// Command-line names: "android", "ios", "webgl", "editor" (Linux editor), "windows-editor",
// "mac-editor", "linux-editor", "windows", "mac", "linux". Throws std::invalid_argument.
RuntimePlatform ParsePlatform(std::string_view name);
// The identifier as the engine spells it: "Android", "IPhonePlayer", "WebGLPlayer",
// "WindowsEditor", "OSXEditor", "LinuxEditor", "WindowsPlayer", "OSXPlayer", "LinuxPlayer".
const char* PlatformName(RuntimePlatform platform);
bool IsMobilePlatform(RuntimePlatform platform); // Android and iOS
bool IsEditorPlatform(RuntimePlatform platform);

enum class NetworkReachability { NotReachable = 0, ViaCarrierDataNetwork = 1, ViaLocalAreaNetwork = 2 };

struct SafeArea {
    float x = 0, y = 0, width = 0, height = 0;
};

struct DeviceFacts {
    std::string model = "Velmor Headless";
    std::string operatingSystem = "Linux (headless)";
    std::string uniqueId = "00000000000000000000000000000000";
    std::string appVersion = "1.0.0";
    std::string language = "English"; // as the language enumeration spells it
    int screenWidth = 1920;
    int screenHeight = 1080;
    float dpi = 160.0f;
    SafeArea safeArea{0, 0, 1920, 1080};
    NetworkReachability reachability = NetworkReachability::ViaLocalAreaNetwork;
    // Package names of the non-system apps installed on the device (the Java bridge answers from it).
    std::vector<std::string> installedPackages;
    // Milliseconds since the device was switched on (a signed 32-bit tick count).
    int32_t tickCount = 3600000;
};

struct PlatformProfile {
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    // The engine's data path of the installed application (on Android: the package file).
    std::string installDataFolder;
    // The writable per-application folder.
    std::string persistentDataFolder;
    // The packaged asset folder path (desktop players).
    std::string packagedAssetFolder;
    // The process's working directory, as the engine reports it.
    std::string workingDirectory;
    DeviceFacts device;
    // Settings of the simulated services (advertising, attribution, ...), read by their modules.
    // Held behind a pointer: this header is on most include paths, json.hpp is heavy.
    JsonBox services;

    bool IsMobile() const { return IsMobilePlatform(platform); }
    bool IsEditor() const { return IsEditorPlatform(platform); }

    // Defaults: folders below the current directory, the Linux player, the device above.
    static PlatformProfile Defaults();
    // Reads fields present in `json` over `base`; unknown fields are errors (a typo must not
    // pass silently). Throws std::invalid_argument with the field name.
    static PlatformProfile FromJson(const nlohmann::json& json, PlatformProfile base = Defaults());
    // Reads a profile file. Throws std::runtime_error naming the file.
    static PlatformProfile Load(const std::string& file, PlatformProfile base = Defaults());
    nlohmann::json ToJson() const;
};

} // namespace velmor::platform
