// Velmor.AppConst: constants, the four writable settings and the computed members.
#include "host/core/AppConst.h"
#include "host/bind/Bindings.h"

namespace velmor {

// Two kinds of entry are used. A Constant is handed over as a value while this function runs,
// whereas a Property is given a getter, and a setter too where scripts may assign. UserId,
// SocketPort, SocketAddress and EncryptKey have that setter; the other properties are marked
// ReadOnly.
void BindAppConst(platform::lua::Registry& r) {
    using platform::lua::ReadOnly;
    // Turns a C string into a std::string for the five fixed texts. Each getter captures its own
    // copy of this lambda, because the getters are called after this function has returned and a
    // reference to the local would dangle.
    auto text = [](const char* s) { return std::string(s); };
    r.Class<AppConst>("Velmor", "AppConst")
        .Constructor<>()
        .Constant("ExampleMode", AppConst::ExampleMode)
        .Constant("UpdateMode", AppConst::UpdateMode)
        .Constant("LuaByteMode", AppConst::LuaByteMode)
        .Constant("TimerInterval", AppConst::TimerInterval)
        .Constant("GameFrameRate", AppConst::GameFrameRate)
        .Property("AppName", [text] { return text(AppConst::AppName); }, ReadOnly)
        .Property("LuaTempDir", [text] { return text(AppConst::LuaTempDir); }, ReadOnly)
        .Property("AppPrefix", [text] { return text(AppConst::AppPrefix); }, ReadOnly)
        .Property("ExtName", [text] { return text(AppConst::ExtName); }, ReadOnly)
        .Property("AssetDir", [text] { return text(AppConst::AssetDir); }, ReadOnly)
        .Property("WebUrl", &AppConst::WebUrl, ReadOnly)
        .Property("UserId", &AppConst::UserId, &AppConst::SetUserId)
        .Property("SocketPort", &AppConst::SocketPort, &AppConst::SetSocketPort)
        .Property("SocketAddress", &AppConst::SocketAddress, &AppConst::SetSocketAddress)
        .Property("EncryptKey", &AppConst::EncryptKey, &AppConst::SetEncryptKey)
        .Property("DebugMode", &AppConst::DebugMode, ReadOnly)
        .Property("LuaBundleMode", &AppConst::LuaBundleMode, ReadOnly)
        .Property("FrameworkRoot", &AppConst::FrameworkRoot, ReadOnly);
}

} // namespace velmor
