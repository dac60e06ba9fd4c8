#pragma once
// The engine's bridge to the Android Java side, simulated from the platform profile: the
// current activity's package facts, the installed-package query, and the static calls into
// the game's own plug-in (recorded, so runs and tests can see what was sent).
//
// Settings in the profile's services.javaBridge (all optional):
//   "versionName":    the package's version name (default: the device's appVersion)
//   "systemPackages": packages reported with the system flag (default: "android",
//                     "com.android.systemui"); device.installedPackages are the others
//   "classes":        plug-in classes present with their static void methods and argument
//                     counts (default: {"plugin.util": {"FeedBack": 4}})
//
// Off Android every call throws JavaError, as there is no Java side to reach. One bridge per
// engine (Engine::Service<JavaBridge>()). Main thread.
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::platform {
class Engine;
struct PlatformProfile;
}

namespace velmor::platform::services {

class JavaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JavaBridge {
public:
    // ApplicationInfo.FLAG_SYSTEM.
    static constexpr int FLAG_SYSTEM = 1;

    struct InstalledPackage {
        std::string packageName;
        int flags = 0; // the applicationInfo flags
    };
    struct StaticCall {
        std::string className;
        std::string method;
        std::vector<std::string> args;
    };

    explicit JavaBridge(Engine& engine) : m_Engine(engine) {}

    // currentActivity.getPackageManager().getPackageInfo(getPackageName(), 0).versionName.
    std::string CurrentActivityVersionName();
    // currentActivity.getPackageManager().getInstalledPackages(0).toArray(), in profile order:
    // the system packages first, then the device's installed packages.
    std::vector<InstalledPackage> InstalledPackages();
    // A static void method of a plug-in class with string arguments. Throws JavaError
    // ("java.lang.ClassNotFoundException: ...", "java.lang.NoSuchMethodError: ...") for a class
    // or method (by name and argument count) the device does not have.
    void CallStaticVoid(const std::string& className, const std::string& method, const std::vector<std::string>& args);

    // What has been asked so far.
    const std::vector<StaticCall>& StaticCalls() const { return m_Calls; }
    int InstalledPackageQueries() const { return m_PackageQueries; }

private:
    const PlatformProfile& AndroidProfile() const;

    Engine& m_Engine;
    std::vector<StaticCall> m_Calls;
    int m_PackageQueries = 0;
};

} // namespace velmor::platform::services
