// Util: the Android services, through the engine's Java bridge. On other platforms there is
// no Java side: SendEmail does nothing and isInstalled answers false.
#include <algorithm>

#include "host/core/AppContext.h"
#include "host/core/Util.h"
#include "host/diagnostics/LogWriter.h"
#include "platform/services/JavaBridge.h"

namespace velmor {
namespace {

// The package names of the non-system apps, filled by the first query that finds any.
struct InstalledApps {
    std::vector<std::string> apks;
};

bool OnAndroid(AppContext& ctx) { return ctx.GetEngine().Profile().platform == platform::RuntimePlatform::Android; }

} // namespace

void Util::SendEmail(const std::string& str_subject, const std::string& str_userid, const std::string& address) {
    AppContext& ctx = AppContext::Current();
    if (!OnAndroid(ctx)) return;
    platform::services::JavaBridge& bridge = ctx.GetEngine().Service<platform::services::JavaBridge>();
    const platform::DeviceFacts& device = ctx.GetEngine().Profile().device;
    const std::string text = str_subject + " ver: " + bridge.CurrentActivityVersionName() + " os: " +
                             device.operatingSystem + " model: " + device.model + " id: " + str_userid;
    const std::string archive = LogWriter::CompressLog();
    bridge.CallStaticVoid("plugin.util", "FeedBack", {"", text, archive, address});
}

bool Util::isInstalled(const std::string& packageName) {
    AppContext& ctx = AppContext::Current();
    if (!OnAndroid(ctx)) return false;
    std::vector<std::string>& apks = ctx.State<InstalledApps>().apks;
    if (apks.empty()) {
        for (const auto& entry : ctx.GetEngine().Service<platform::services::JavaBridge>().InstalledPackages())
            if ((entry.flags & platform::services::JavaBridge::FLAG_SYSTEM) == 0) apks.push_back(entry.packageName);
    }
    return std::find(apks.begin(), apks.end(), packageName) != apks.end();
}

} // namespace velmor
