#pragma once
// The host's script-file source: follows AppConst::LuaBundleMode, and registers opened Lua
// bundles with the runtime under their key ("lua/" and ".bndl" removed, then lower case).
#include <functional>
#include <memory>
#include <string>

#include "platform/lua/FileSource.h"

namespace velmor {

class LuaLoader : public platform::lua::FileSource, public std::enable_shared_from_this<LuaLoader> {
public:
    LuaLoader();

    // The key a bundle path registers under: every "lua/" removed, every ".bndl" removed,
    // then lower case.
    static std::string BundleKey(const std::string& bundleName);

    // Opens the bundle (lower-case name) from a file when its final path is directly
    // readable, otherwise through the resource manager; once registered, calls
    // loaded(bundleName) with the name as given. A bundle that cannot be opened is logged
    // and never reported as loaded.
    void AddBundle(const std::string& bundleName, std::function<void(const std::string&)> loaded);
};

} // namespace velmor
