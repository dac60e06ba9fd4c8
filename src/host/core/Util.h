#pragma once
// Util: the host's static toolbox, shared by several subsystems. One class, as scripts and
// callers name it, but its members are defined in the library whose parts they use (core
// links neither OpenSSL nor the platform's services): each group below names the one file
// that defines it, in host/core or host/diagnostics.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/core/HostErrors.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaValue.h"

namespace velmor::platform::lua {
class LuaState;
}

namespace velmor {

class Util {
public:
    // --- file locations (core/UtilPaths.cpp) -----------------------------------------------
    // The writable data folder, ending in "/": on mobile the persistent data folder + "/" +
    // the lower-case app name + "/"; elsewhere with DebugMode the install data folder +
    // "/AppAssets/"; otherwise "c:/" + the lower-case app name + "/".
    static std::string DataPath();
    // The packaged asset location, ending in "/" (Android: a jar:file:// URL into the package).
    static std::string AppContentPath();
    // A URL form of the data location, ending in "/".
    static std::string GetRelativePath();
    // The path of a resource: the newest search folder holding it (unless DebugMode), else
    // the packaged location (never checked). non_vm: whether it can be opened as a file.
    static std::string GetFinalPath(const std::string& pathname, bool& non_vm, bool relative = false);
    // Adds a resource search folder in front of the others (callers pass folders ending in "/").
    static void AddSearchPath(const std::string& pathname);
    // The whole text of a file (a byte-order mark is honoured). Throws FileError.
    static std::string GetFileText(const std::string& path);
    static bool CheckEnvironment();
    // Editor only: 0 when the development tree is complete, -1 / -2 naming what is missing.
    static int CheckRuntimeFile();

    // --- log functions (core/UtilLog.cpp) --------------------------------------------------
    // Trace lines: discarded.
    static void Log(const std::string& str);
    // To the engine log at warning / error level, unchanged. Never fail.
    static void LogWarning(const std::string& str);
    static void LogError(const std::string& str);

    // --- conversions and random numbers (diagnostics/UtilConvert.cpp) ----------------------
    using Value = std::variant<std::monostate, bool, int64_t, double, std::string>;
    // Floating-point values round half to even; texts parse as decimal integers; out of
    // range or unparsable values throw.
    static int32_t Int(const Value& o);
    // To float32, rounded to 2 decimal places, halves to even.
    static float Float(const Value& o);
    static int64_t Long(const Value& o);
    static int Random(int min, int max);       // min <= n < max
    static float Random(float min, float max); // min <= x <= max
    // The part after the last "_"; the whole text when there is none.
    static std::string Uid(const std::string& uid);
    // Milliseconds since 1970-01-01 UTC.
    static int64_t GetTime();

    // --- scene-object lookups (diagnostics/UtilScene.cpp; the templates here) ---------------
    static platform::SceneObject* Child(platform::SceneObject* go, const std::string& subnode);
    static platform::SceneObject* Peer(platform::SceneObject* go, const std::string& subnode);
    // The T on the object at `subnode` below `go`; none when anything is missing.
    template <class T>
    static T* Get(platform::SceneObject* go, const std::string& subnode) {
        platform::SceneObject* sub = Child(go, subnode);
        return sub ? sub->GetComponent<T>() : nullptr;
    }
    // The component form: a path that finds nothing raises NullObjectError.
    template <class T>
    static T* Get(platform::Component* go, const std::string& subnode) {
        if (!go) throw NullObjectError("Util.Get: the component is none");
        platform::SceneObject* sub = go->Owner().Find(subnode);
        if (!sub) throw NullObjectError("Util.Get: nothing at \"" + subnode + "\" below " + go->Owner().Name());
        return sub->GetComponent<T>();
    }
    // Removes every T from the object, then adds a new T and returns it; none for no object.
    template <class T>
    static T* Add(platform::SceneObject* go) {
        if (!go) return nullptr;
        for (T* old : go->GetComponents<T>()) go->GetScene().DestroyImmediate(old);
        return go->AddComponent<T>();
    }
    // Destroys every child of the node, last child first.
    static void ClearChild(platform::SceneObject* go);

    // --- digests and cipher (diagnostics/UtilDigest.cpp) -----------------------------------
    static std::string md5(const std::string& source);
    // Throws std::runtime_error "md5file() fail, error:" + reason.
    static std::string md5file(const std::string& file);
    static std::string encryptStr(const std::string& plainText);
    // Throws on text that is not a cipher text of the current passphrase; never partial.
    static std::string decryptStr(const std::string& cipherText);

    // --- device JSON file (diagnostics/UtilDeviceFile.cpp) ---------------------------------
    static std::optional<std::string> readJson(const std::string& deviceid);
    static void writeJson(const std::string& str, const std::string& deviceid);

    // --- memory (diagnostics/UtilMemory.cpp) -----------------------------------------------
    static void ClearMemory();

    // --- network and device facts (diagnostics/UtilDevice.cpp) -----------------------------
    static bool NetAvailable();
    static bool IsWifi();
    static std::string GetAppVersion();
    static std::string GetUUIDInIOS();
    static std::string GetUniqueID();
    static std::string GetPlatformName();
    static float GetInch();
    static double GetPowerOnTime();
    static std::string SystemLanguage();

    // --- Android services (diagnostics/UtilAndroid.cpp) ------------------------------------
    static void SendEmail(const std::string& str_subject, const std::string& str_userid, const std::string& address);
    static bool isInstalled(const std::string& packageName);

    // --- scripts by name (core/UtilScripts.cpp) --------------------------------------------
    // Calls the function `func` of the global table `module` through the Lua manager: its
    // results, or none when there is no Lua manager or no such function (then nothing is
    // called). Errors raised by the function reach the caller. Main thread only.
    static std::optional<platform::lua::LuaValue::Array> CallMethod(std::string_view module, std::string_view func,
                                                                     std::span<const platform::lua::LuaValue> args = {});
    static std::optional<platform::lua::LuaValue::Array> CallMethod(std::string_view module, std::string_view func,
                                                                     const platform::lua::LuaValue::Array& args) {
        return CallMethod(module, func, std::span<const platform::lua::LuaValue>(args));
    }
    // The Lua state CallMethod calls into, or null when there is none. Main thread only.
    static platform::lua::LuaState* ScriptState();

    // --- install attribution (core/UtilScripts.cpp) ----------------------------------------
    // Stores the scripts' conversion-data listener, replacing an earlier one; never released.
    static void RegisterRcvListener(platform::lua::LuaFunction luaFunction);
    // Calls the live listener with ("conversion", data); drops the data otherwise.
    static void RcvConversionData(const std::string& convertionData);

    static constexpr int32_t Keysize = 256;
    static constexpr int32_t DerivationIterations = 1000;
};

} // namespace velmor
