/*
 * Answers Java-side queries from the platform profile. Every query and static call goes through
 * AndroidProfile first, so off Android it throws before the counter or the call record changes.
 * Settings are read afresh each time.
 */
#include "platform/services/JavaBridge.h"

#include "platform/engine/Engine.h"
#include "platform/services/ServiceSettings.h"

namespace velmor::platform::services {
namespace {

nlohmann::json Settings(const PlatformProfile& profile) { return SettingsOf(profile, "javaBridge"); }

} // namespace

const PlatformProfile& JavaBridge::AndroidProfile() const {
    const PlatformProfile& profile = m_Engine.Profile();
    if (profile.platform != RuntimePlatform::Android)
        throw JavaError(std::string("there is no Java bridge on ") + PlatformName(profile.platform));
    return profile;
}

std::string JavaBridge::CurrentActivityVersionName() {
    const PlatformProfile& profile = AndroidProfile();
    // The fallback applies only when the field is absent; a present value that is not a string,
    // even null, throws a JSON type error.
    return Settings(profile).value("versionName", profile.device.appVersion);
}

std::vector<JavaBridge::InstalledPackage> JavaBridge::InstalledPackages() {
    const PlatformProfile& profile = AndroidProfile();
    ++m_PackageQueries;
    const nlohmann::json settings = Settings(profile);
    std::vector<std::string> system{"android", "com.android.systemui"};
    // A configured list replaces the two defaults, so an empty array reports no system packages.
    if (auto it = settings.find("systemPackages"); it != settings.end())
        system = it->get<std::vector<std::string>>();
    std::vector<InstalledPackage> out;
    for (const std::string& name : system) out.push_back({name, FLAG_SYSTEM});
    // No duplicate check: a name in both lists appears twice, first with flag 1, then with 0.
    for (const std::string& name : profile.device.installedPackages) out.push_back({name, 0});
    return out;
}

void JavaBridge::CallStaticVoid(const std::string& className, const std::string& method,
                                const std::vector<std::string>& args) {
    const nlohmann::json settings = Settings(AndroidProfile());
    const nlohmann::json classes = settings.value("classes", nlohmann::json{{"plugin.util", {{"FeedBack", 4}}}});
    auto cls = classes.find(className);
    if (cls == classes.end()) throw JavaError("java.lang.ClassNotFoundException: " + className);
    auto m = cls->find(method);
    // The stored number must equal the argument count. By default, FeedBack of plugin.util with 4
    // arguments is recorded, while 3 arguments throw.
    if (m == cls->end() || m->get<size_t>() != args.size())
        throw JavaError("java.lang.NoSuchMethodError: no static method \"" + method + "\" with " +
                        std::to_string(args.size()) + " string arguments in class " + className);
    m_Calls.push_back({className, method, args});
}

} // namespace velmor::platform::services
