/*
 * Turns a bundle name into a script source that the Lua runtime can search. A bundle is opened
 * straight from disk when its path allows it, and otherwise requested from the resource manager,
 * whose callback finishes the work. Both routes register the bundle under the same key before
 * reporting the name.
 */
#include "host/scripting/LuaLoader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/core/Util.h"
#include "host/resources/ResourceManager.h"
#include "host/scripting/BundleScripts.h"
#include "host/scripting/LuaManager.h"
#include "platform/engine/TextCase.h"

namespace velmor {

namespace {
void RemoveAll(std::string& s, const std::string& what) {
    // The search restarts at the front after each erase, so a match formed by the joined ends goes
    // too: "lualua//" becomes "lua/", then empty. An empty `what` would loop forever.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what)) s.erase(at, what.size());
}
} // namespace

LuaLoader::LuaLoader() { SetBundleMode(AppConst::LuaBundleMode()); }

std::string LuaLoader::BundleKey(const std::string& bundleName) {
    std::string key = bundleName;
    RemoveAll(key, "lua/");
    RemoveAll(key, ".bndl");
    return platform::ToLower(key);
}

void LuaLoader::AddBundle(const std::string& bundleName, std::function<void(const std::string&)> loaded) {
    std::string lower = platform::ToLower(bundleName);
    bool nonVm = false;
    std::string path = Util::GetFinalPath(lower, nonVm, false);
    std::string key = BundleKey(bundleName);
    // With an error code the file check does not throw; a failed check counts as no file and falls
    // through to the resource manager.
    std::error_code ec;
    if (nonVm && std::filesystem::is_regular_file(path, ec)) {
        platform::BundlePtr bundle;
        try {
            bundle = platform::Bundle::OpenFile(path);
        } catch (const std::exception& e) {
            Util::LogError("cannot open the Lua bundle " + path + ": " + e.what());
            return;
        }
        // The qualifier is needed because this class's own AddBundle hides the base's.
        FileSource::AddBundle(key, std::make_shared<BundleScripts>(bundle));
        if (loaded) loaded(bundleName);
        return;
    }
    ResourceManager* resources = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!resources) {
        Util::LogError("cannot load the Lua bundle " + lower + ": there is no resource manager");
        return;
    }
    // A weak reference lets the loader go while a load is pending; the callback then does nothing.
    // It needs a loader owned by a shared_ptr, as LuaManager::OnCreate makes it.
    std::weak_ptr<LuaLoader> self = weak_from_this();
    resources->LoadAssetBundle(lower, [self, key, bundleName, loaded](platform::BundlePtr bundle) {
        auto files = self.lock();
        if (!files || !bundle) return;
        files->FileSource::AddBundle(key, std::make_shared<BundleScripts>(bundle));
        if (loaded) loaded(bundleName);
    });
}

} // namespace velmor
