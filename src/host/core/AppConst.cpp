/*
 * Answers settings queries from the current application: writable values live in one AppConstState
 * per AppContext, while the URL, platform test and root path are worked out anew on each call. A
 * current AppContext must therefore exist before any of these functions is used.
 */
#include "host/core/AppConst.h"

#include "host/core/AppContext.h"

#ifndef VELMOR_DEFAULT_ENCRYPT_KEY
// The guard lets a build define its own default, used when the installation has no such setting.
#define VELMOR_DEFAULT_ENCRYPT_KEY "VelmorEncryptKey"
#endif
#ifndef VELMOR_DEFAULT_WEB_HOST
#define VELMOR_DEFAULT_WEB_HOST "127.0.0.1"
#endif

namespace velmor {

namespace {
// The writable members, created from the installation settings when first touched.
struct AppConstState {
    std::string userId;
    int socketPort = 0;
    std::string socketAddress;
    std::string encryptKey;
    // Runs at the first touch of any writable member, even SetUserId, so a later change to the
    // installation setting does not reach this copy.
    explicit AppConstState(AppContext& ctx)
        : encryptKey(ctx.GetEngine().Installation().Get(AppConst::EncryptKeySetting, VELMOR_DEFAULT_ENCRYPT_KEY)) {}
};

AppConstState& State() { return AppContext::Current().State<AppConstState>(); }
platform::RuntimePlatform Platform() { return AppContext::Current().GetEngine().Profile().platform; }
} // namespace

std::string AppConst::WebUrl() {
    return "http://" + AppContext::Current().GetEngine().Installation().Get(WebHostSetting, VELMOR_DEFAULT_WEB_HOST) + ":6688/";
}

std::string AppConst::UserId() { return State().userId; }
void AppConst::SetUserId(std::string value) { State().userId = std::move(value); }
int AppConst::SocketPort() { return State().socketPort; }
void AppConst::SetSocketPort(int value) { State().socketPort = value; }
std::string AppConst::SocketAddress() { return State().socketAddress; }
void AppConst::SetSocketAddress(std::string value) { State().socketAddress = std::move(value); }
std::string AppConst::EncryptKey() { return State().encryptKey; }
void AppConst::SetEncryptKey(std::string value) { State().encryptKey = std::move(value); }

bool AppConst::DebugMode() {
    auto p = Platform();
    // A platform not listed here counts as debug, which also turns LuaBundleMode off.
    return p != platform::RuntimePlatform::Android && p != platform::RuntimePlatform::IOS &&
           p != platform::RuntimePlatform::WebGL;
}

std::string AppConst::FrameworkRoot() { return AppContext::Current().GetEngine().Profile().installDataFolder + "/Velmor"; }

} // namespace velmor
