#pragma once
// Framework settings. Constants are fixed at build time; the four writable members belong
// to the current application and start with the values below; the computed members follow
// the current platform on every read.
#include <string>

namespace velmor {

struct AppConst {
    static constexpr bool ExampleMode = false;
    static constexpr bool UpdateMode = false;
    static constexpr bool LuaByteMode = false;
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 30;
    static constexpr const char* AppName = "Velmor";
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* AppPrefix = "Velmor_";
    static constexpr const char* ExtName = ".bndl";
    static constexpr const char* AssetDir = "AppAssets";

    // Installation settings that feed the members below (never logged).
    static constexpr const char* WebHostSetting = "WebHost";
    static constexpr const char* EncryptKeySetting = "EncryptKey";

    // "http://" + the web host setting (default the local machine) + ":6688/".
    static std::string WebUrl();

    // Writable from the scripts.
    static std::string UserId();
    static void SetUserId(std::string value);
    static int SocketPort();
    static void SetSocketPort(int value);
    static std::string SocketAddress();
    static void SetSocketAddress(std::string value);
    // The cipher passphrase; starts from the "EncryptKey" installation setting.
    static std::string EncryptKey();
    static void SetEncryptKey(std::string value);

    // False on Android, iOS and WebGL; true elsewhere (editors, desktop players).
    static bool DebugMode();
    static bool LuaBundleMode() { return !DebugMode(); }
    // The install data folder followed by "/Velmor".
    static std::string FrameworkRoot();
};

} // namespace velmor
