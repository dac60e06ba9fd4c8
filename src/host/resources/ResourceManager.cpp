/*
 * Loads bundles and their assets in coroutines, counts the references on each bundle and unloads
 * it when the count falls to zero. A request is resolved to a bundle path and queued in
 * m_LoadRequests; the first one for a path starts a routine, later ones join its list. The routine
 * brings in the bundle after its dependencies, then Serve answers the list in order. Initialize
 * has to come first, because names, dependencies and hashes come from the manifest it loads.
 * Tables can change during a co_await or a callback, so records are looked up again afterwards and
 * m_UnloadAllCount tells whether UnloadAll came between.
 */
#include "host/resources/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "host/core/AppConst.h"
#include "host/core/AppContext.h"
#include "host/core/AppWiring.h"
#include "host/core/BaseManagers.h"
#include "host/core/ScriptErrors.h"
#include "host/core/Util.h"
#include "host/resources/ResourceScriptCalls.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/lua/Errors.h"
#include "platform/render/Renderer.h"
#include "platform/engine/TextCase.h"
#include "platform/ui/UIComponentTypes.h"

namespace velmor {

// The Base accessor that returns this manager (each accessor is defined beside its manager).
velmor::ResourceManager* Base::ResManager() { return Cached(m_ResMgr, ManagerName::Resource); }

using platform::AssetKind;
using platform::BundlePtr;
using platform::NextFrame;
using platform::Routine;
using namespace resource_calls;

namespace {

// Runs one callback of a served request. A failure (a script error, or a native callback
// that throws) is logged and does not stop the serving of the rest of the list; a script's
// error goes to the script-error report.
template <class Fn>
void Guarded(const std::string& abName, Fn&& fn) {
    // An exception that got past here would leave Serve before it erases the list; later requests
    // for the path would then join a list that no routine serves.
    try {
        fn();
    } catch (const platform::lua::LuaException& e) {
        ReportScriptError(platform::LogType::Error, "ResourceManager callback for " + abName + " failed: " + e.what());
    } catch (const std::exception& e) {
        Util::LogError("ResourceManager callback for " + abName + " failed: " + e.what());
    }
}

} // namespace

void ResourceManager::OnCreate() {
    auto& engine = GetEngine();
    m_Web = std::make_unique<platform::WebRequestDriver>(engine.IoReactor());
    m_Web->SetMaxBodyBytes(platform::MaxResponseBytes(engine.Installation()));
    m_Web->SetWorkListener([&engine] { engine.NoteWork(); });
    std::string persistent = engine.Profile().persistentDataFolder;
    // With no persistent folder the cache path stays empty, rather than becoming "/BundleCache" at
    // the root of the file system.
    m_Loader = std::make_unique<platform::BundleLoader>(*m_Web, persistent.empty() ? "" : persistent + "/BundleCache");
    platform::RegisterRendererTypes(m_Loader->Registry()->Components());
    platform::RegisterUIComponentTypes(m_Loader->Registry()->Components());
    if (const auto& widgets = AppContext::Current().State<AppWiring>().registerComponentTypes)
        widgets(m_Loader->Registry()->Components());
    // Both this hook and the watch below capture the driver as a raw pointer, so OnDestroy has to
    // remove them before m_Web goes away.
    m_PollHook = engine.AddFrameHook(platform::Engine::HookPoint::EarlyFrame, [web = m_Web.get()] { web->Poll(); },
                                 [web = m_Web.get()] { return web->HasWork(); });
    m_IoWatch = engine.AddIoWatch([web = m_Web.get()] { return web->HttpInFlight() > 0; });
}

void ResourceManager::OnDestroy() {
    if (m_PollHook) GetEngine().RemoveFrameHook(m_PollHook);
    if (m_IoWatch) GetEngine().RemoveIoWatch(m_IoWatch);
    // Zero stands for "not registered", so a second OnDestroy removes nothing.
    m_PollHook = m_IoWatch = 0;
}

void ResourceManager::Trace(const std::string& line) const {
    Util::Log(line);
    if (m_TraceListener) m_TraceListener(line);
}

// Holding the pointer is not enough: the manifest asset can be destroyed while this manager still
// refers to it.
bool ResourceManager::ManifestLive() const { return m_AssetBundleManifest && !m_AssetBundleManifest->IsDestroyed(); }

std::string ResourceManager::BundleUrl(const std::string& abName) const {
    if (m_BundleUrlResolver) return m_BundleUrlResolver(abName);
    bool nonVm = true;
    return Util::GetFinalPath(abName, nonVm, true);
}

// --- manifest ------------------------------------------------------------------------------

void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
    // This works before there is a manifest: GetRealAssetPath returns the ManifestBundle name
    // unchanged, and the Manifest kind skips the dependency step of the load.
    LoadAsset(AssetKind::Manifest, manifestName, {platform::BundleManifest::AssetName},
              [this, initOK = std::move(initOK)](const LoadedObjects& objs) {
                  if (!objs.empty()) {
                      m_AssetBundleManifest = std::dynamic_pointer_cast<platform::BundleManifest>(objs[0]);
                      m_AllManifest = m_AssetBundleManifest ? m_AssetBundleManifest->GetAllBundles()
                                                            : std::vector<std::string>{};
                  }
                  // Runs even when the manifest asset came back null, in which case m_AllManifest
                  // is empty. When the bundle itself cannot be loaded, the request is dropped and
                  // initOK is not called.
                  if (initOK) initOK();
              });
}

// Gives back the one reference that Initialize's request took: the count goes from 1 to 0 and the
// bundle is unloaded, provided no other request holds it.
void ResourceManager::UnloadMainfest() { UnloadAssetBundle(platform::bundle_format::ManifestBundle, false, 1); }

// --- names ---------------------------------------------------------------------------------

std::optional<std::string> ResourceManager::GetRealAssetPath(const std::string& abName) const {
    // The manifest bundle is not listed in m_AllManifest, which is filled from it, so its name
    // must pass before the search.
    if (abName == platform::bundle_format::ManifestBundle) return abName;
    std::string name = platform::ToLower(abName);
    if (!name.ends_with(platform::bundle_format::Extension)) name += platform::bundle_format::Extension;
    // A name with a folder is taken as a full path and not checked against the manifest. A bare
    // name is matched on the file part: "Shop" becomes "shop" plus the extension and finds an
    // entry "ui/shop" plus the extension. The first match wins if two folders hold the same file
    // name.
    if (name.find('/') != std::string::npos) return name;
    for (const auto& entry : m_AllManifest) {
        size_t slash = entry.rfind('/');
        std::string file = slash == std::string::npos ? entry : entry.substr(slash + 1);
        if (file == name) return entry;
    }
    Util::LogError("GetRealAssetPath Error:>>" + name);
    return std::nullopt;
}

// --- requests ------------------------------------------------------------------------------

void ResourceManager::LoadAssetBundle(const std::string& abName, BundleCallback action, LuaFunction func) {
    auto path = GetRealAssetPath(abName);
    // An unresolved name ends the request here: the error is already logged and neither callback
    // will be called.
    if (!path || path->empty()) return;
    LoadAssetRequest request;
    request.luaFunc = std::move(func);
    request.sharpBundleFunc = std::move(action);
    // assetNames was left unset, which marks the request as bundle-only for Serve. The type passed
    // here has no effect, since Enqueue reads it just for the asset routine.
    Enqueue(*path, std::move(request), false, AssetType::Template);
}

void ResourceManager::LoadAsset(AssetType type, const std::string& abName, std::vector<std::string> assetNames,
                                ObjectsCallback action, LuaFunction func) {
    auto path = GetRealAssetPath(abName);
    if (!path || path->empty()) return;
    LoadAssetRequest request;
    request.assetType = type;
    request.assetNames = std::move(assetNames);
    request.luaFunc = std::move(func);
    request.sharpFunc = std::move(action);
    Enqueue(*path, std::move(request), true, type);
}

// Joins the list already pending for the path (its routine serves the request too), or
// makes the list and starts the routine that serves it: the asset routine or the bundle one.
void ResourceManager::Enqueue(const std::string& path, LoadAssetRequest request, bool assetRoutine, AssetType type) {
    // The kind of routine is settled by the first request for the path. One that joins keeps its
    // own assetType, which Serve uses, but not its own kind of routine.
    if (auto it = m_LoadRequests.find(path); it != m_LoadRequests.end()) {
        it->second->push_back(std::move(request));
        return;
    }
    auto list = std::make_shared<RequestList>();
    list->push_back(std::move(request));
    // The list must be in the table before the routine starts, because the routine finds it there
    // by path.
    m_LoadRequests[path] = list;
    if (assetRoutine) {
        Trace("void LoadAsset<T> m_LoadRequests.Add " + path);
        StartRoutine(OnLoadAsset(type, path));
    } else {
        Trace("void LoadAssetBundle m_LoadRequests.Add " + path);
        StartRoutine(OnLoadAssetBundle(path));
    }
}

// --- routines ------------------------------------------------------------------------------

Routine ResourceManager::OnLoadAssetBundle(std::string abName) {
    AssetBundleInfo* info = GetLoadedAssetBundle(abName);
    if (!info) {
        // Remembered before the wait, so that a failure can tell this routine's list from a newer
        // one under the same path.
        std::weak_ptr<RequestList> mine = PendingList(abName);
        const uint64_t generation = m_UnloadAllCount;
        co_await OnLoadAssetBundle(abName, std::nullopt);
        if (generation != m_UnloadAllCount) co_return; // UnloadAll dropped the list
        info = GetLoadedAssetBundle(abName);
        if (!info) {
            BundleFailed(abName, mine);
            co_return;
        }
    }
    // No reference is added per request on this way. A bundle transferred just now keeps the 1 set
    // by RecordBundle; one that was already loaded keeps the count it had.
    Serve(abName, true);
}

Routine ResourceManager::OnLoadAsset(AssetType type, std::string abName) {
    AssetBundleInfo* info = GetLoadedAssetBundle(abName);
    int32_t preCount = 0;
    if (!info) {
        // RecordBundle counts 1 for the transfer and Serve adds 1 for each asset request, so the
        // transfer's own 1 is taken off again. Two waiting requests on a new bundle give 1 - 1 + 2
        // = 2; one request on a loaded bundle with count 3 gives 3 + 0 + 1 = 4.
        preCount = -1;
        std::weak_ptr<RequestList> mine = PendingList(abName);
        const uint64_t generation = m_UnloadAllCount;
        co_await OnLoadAssetBundle(abName, type);
        if (generation != m_UnloadAllCount) co_return; // UnloadAll dropped the list
        info = GetLoadedAssetBundle(abName);
        if (!info) {
            BundleFailed(abName, mine);
            co_return;
        }
    }
    if (!m_LoadRequests.count(abName)) {
        // Nothing left to serve (UnloadAll dropped the list, and another routine served a newer
        // one): the reference this routine's transfer recorded has no holder, so it goes back.
        info->m_ReferencedCount += preCount;
        co_return;
    }
    info->m_ReferencedCount += preCount;
    Trace("IEnumerator OnLoadAsset RefrencedCount after ab " + abName + " : " + std::to_string(info->m_ReferencedCount) +
          ", preCount: " + std::to_string(preCount));
    Serve(abName, false);
}

std::weak_ptr<ResourceManager::RequestList> ResourceManager::PendingList(const std::string& abName) const {
    auto it = m_LoadRequests.find(abName);
    return it == m_LoadRequests.end() ? nullptr : it->second;
}

void ResourceManager::BundleFailed(const std::string& abName, const std::weak_ptr<RequestList>& mine) {
    // Erases the list just when it is the one the failed routine began with; its requests go
    // without a callback. If that list is gone, lock gives null, which equals no stored list, so a
    // newer one stays for its own routine.
    if (auto it = m_LoadRequests.find(abName); it != m_LoadRequests.end() && it->second == mine.lock())
        m_LoadRequests.erase(it);
    Util::LogError("OnLoadAsset--->>>" + abName);
}

void ResourceManager::Serve(const std::string& abName, bool bundleOnlyRoutine) {
    auto found = m_LoadRequests.find(abName);
    if (found == m_LoadRequests.end()) return;
    // The shared copy keeps the list alive if a callback empties m_LoadRequests during the loop.
    std::shared_ptr<RequestList> list = found->second;
    // The record must exist, or at() throws. Both routines have just obtained it from
    // GetLoadedAssetBundle, with no co_await in between.
    BundlePtr bundle = m_LoadedAssetBundles.at(abName).m_AssetBundle;

    // The length is read again before each step: callbacks may append to this list. A
    // callback may also empty every table (UnloadAll); then the list is no longer ours.
    for (size_t i = 0; i < list->size(); ++i) {
        auto current = m_LoadRequests.find(abName);
        if (current == m_LoadRequests.end() || current->second != list) return;
        LoadAssetRequest& request = (*list)[i];
        // The callbacks are moved out before one is called: a callback that appends to this list
        // can make the vector reallocate, and `request` would then dangle. For the same reason
        // `request` is not touched once a callback has run.
        ObjectsCallback sharpFunc = std::move(request.sharpFunc);
        BundleCallback sharpBundleFunc = std::move(request.sharpBundleFunc);
        LuaFunction luaFunc = std::move(request.luaFunc);
        request.sharpFunc = nullptr;
        request.sharpBundleFunc = nullptr;

        // Served the bundle-only way: the bundle to the native bundle callback, an empty
        // array to Lua, no reference taken (an asset request's native callback is not called).
        if (bundleOnlyRoutine || !request.assetNames) {
            if (sharpBundleFunc) Guarded(abName, [&] { sharpBundleFunc(bundle); });
            if (luaFunc) Guarded(abName, [&] { CallWithObjects(luaFunc, {}); });
            luaFunc.Release();
            continue;
        }

        auto record = m_LoadedAssetBundles.find(abName);
        if (record == m_LoadedAssetBundles.end()) return;
        // Counted before the callbacks run, so an unload made inside one lowers a count that
        // already includes this request. The reference is taken even if the assets come back null.
        record->second.m_ReferencedCount += 1;
        LoadedObjects objects = LoadNames(bundle, request.assetType, *request.assetNames);
        if (sharpFunc) Guarded(abName, [&] { sharpFunc(objects); });
        if (luaFunc) Guarded(abName, [&] { CallWithObjects(luaFunc, objects); });
        luaFunc.Release();
    }
    // Erased last on purpose: until now new requests for the path joined this list, and
    // UnloadAssetBundleInternal kept the bundle because a list was pending. The comparison spares
    // a newer list made after an UnloadAll.
    if (auto current = m_LoadRequests.find(abName); current != m_LoadRequests.end() && current->second == list)
        m_LoadRequests.erase(current);
}

ResourceManager::LoadedObjects ResourceManager::LoadNames(const BundlePtr& bundle, AssetType type,
                                                          const std::vector<std::string>& names) {
    LoadedObjects out;
    out.reserve(names.size());
    for (const auto& name : names) {
        platform::AssetPtr asset;
        try {
            asset = bundle->Load(name, type);
        } catch (const platform::BundleError& e) {
            Util::LogError(e.what()); // a damaged asset counts as missing
        }
        // Pushed even when null, so the result has one slot per name in the same order, and
        // callers can match them by index.
        out.push_back(std::move(asset));
    }
    return out;
}

// Brings in one bundle: dependencies first, one after another, then its own transfer. Failure is
// not returned; it shows as a missing record, which is why the callers ask GetLoadedAssetBundle
// again. A bundle-only load passes no type, which compares unequal to Manifest and so takes the
// ordinary way.
Routine ResourceManager::OnLoadAssetBundle(std::string abName, std::optional<AssetType> type) {
    const uint64_t generation = m_UnloadAllCount;
    std::string url = BundleUrl(abName);
    Trace("OnLoadAssetBundle: " + abName + " begin <<<<<<<<<<<<<<<<");
    platform::BundleRequestPtr request;
    bool tracked = false;
    if (type == AssetKind::Manifest) {
        request = m_Loader->Load(url);
    } else if (!ManifestLive()) {
        BindingLogError(abName + ":error:" + "no bundle manifest is loaded (Initialize has not completed)");
        co_return;
    } else if (auto cycle = m_AssetBundleManifest->CycleThrough(abName); !cycle.empty()) {
        // Bundles that need each other can never both load first: the request fails now
        // instead of waiting for ever.
        std::string named;
        for (const auto& c : cycle) named += (named.empty() ? "" : " -> ") + c;
        BindingLogError(abName + ":error:" + "bundle dependency cycle " + named);
        co_return;
    } else {
        std::vector<std::string> deps = m_AssetBundleManifest->GetAllDependencies(abName);
        if (!deps.empty()) {
            // GetLoadedAssetBundle reads this to check that the dependencies are present, and
            // UnloadDependencies reads it to know which references to give back.
            m_Dependencies[abName] = deps;
            for (const std::string& dep : deps) {
                if (dep.empty()) continue;
                // Another routine is transferring dep. Waiting frame by frame avoids a second
                // transfer and lets the lookup below find its record.
                while (m_assetLoadings.count(dep)) {
                    BindingLogInfo("OnLoadAssetBundle: wait " + dep);
                    co_await NextFrame{};
                }
                if (auto it = m_LoadedAssetBundles.find(dep); it != m_LoadedAssetBundles.end()) {
                    // This is the reference that UnloadDependencies gives back when abName is
                    // unloaded.
                    it->second.m_ReferencedCount += 1;
                    Trace("IEnumerator OnLoadAssetBundle RefrencedCount inc dep " + dep + " in ab " + abName + " : " +
                          std::to_string(it->second.m_ReferencedCount));
                } else if (!m_LoadRequests.count(dep) && !m_assetLoadings.count(dep)) {
                    BindingLogInfo("OnLoadAssetBundle: m_assetLoadings.Add " + dep + " in ab " + abName);
                    // The nested load deals with dep's own dependencies too. The 1 that
                    // RecordBundle sets for dep serves as this bundle's reference, so none is
                    // added here.
                    co_await OnLoadAssetBundle(dep, type);
                }
                if (generation != m_UnloadAllCount) co_return; // nothing of this load is wanted
                // else: a request list for dep is pending and its transfer has not begun;
                // this bundle neither waits for it nor takes a reference on it.
            }
        }
        // Marks the transfer as under way, so that bundles depending on this one wait in the loop
        // above.
        m_assetLoadings.insert(abName);
        tracked = true;
        // The manifest is checked again because the waits above may have outlasted it. Without a
        // usable hash the bundle is loaded without LoadCached.
        platform::Hash128 hash = ManifestLive() ? m_AssetBundleManifest->GetBundleHash(abName) : platform::Hash128{};
        request = hash.IsZero() ? m_Loader->Load(url) : m_Loader->LoadCached(url, hash);
    }

    co_await platform::WaitFor(request);
    // No return here: the m_assetLoadings entry still has to be erased below, or bundles waiting
    // for this one would wait for ever.
    if (!request->Error().empty()) BindingLogError(abName + ":error:" + request->Error());
    if (generation != m_UnloadAllCount) {
        // UnloadAll came during the transfer: nobody holds what it brings.
        if (BundlePtr bundle = request->TakeBundle()) bundle->Unload(false);
        // The m_assetLoadings entry is left alone: UnloadAll has cleared the set, so an entry of
        // this name would now belong to a newer load.
        co_return;
    }
    if (BundlePtr bundle = request->TakeBundle()) {
        BindingLogInfo("OnLoadAssetBundle: " + abName + " end >>>>>>>>>>>>>>>");
        RecordBundle(abName, std::move(bundle));
    }
    if (tracked) {
        m_assetLoadings.erase(abName);
        BindingLogInfo("OnLoadAssetBundle: m_assetLoadings.Remove " + abName);
    }
}

void ResourceManager::RecordBundle(const std::string& abName, BundlePtr bundle) {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end()) {
        // The 1 belongs to whoever started the transfer: a dependent bundle or a bundle-only load
        // keeps it, and OnLoadAsset takes it off.
        m_LoadedAssetBundles.emplace(abName, AssetBundleInfo(std::move(bundle), abName, 1));
        if (m_TraceListener) m_TraceListener("AssetBundleInfo RefrencedCount init " + abName + " : 1");
        return;
    }
    // A second transfer of a loaded path: one record stays; the reference its starter
    // counts on is added to it, and the late copy is closed.
    if (it->second.m_AssetBundle != bundle) bundle->Unload(false);
    it->second.m_ReferencedCount += 1;
    Trace("OnLoadAssetBundle: " + abName + " loaded twice, RefrencedCount " + std::to_string(it->second.m_ReferencedCount));
}

// Null does not have to mean that the bundle is absent: it is also returned while a recorded
// dependency is not loaded. The pointer leads into the table, so look it up again after a co_await
// or a callback.
AssetBundleInfo* ResourceManager::GetLoadedAssetBundle(const std::string& abName) {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end()) return nullptr;
    if (auto deps = m_Dependencies.find(abName); deps != m_Dependencies.end()) {
        for (const auto& dep : deps->second) {
            if (dep.empty()) continue;
            if (!m_LoadedAssetBundles.count(dep)) {
                BindingLogError(dep);
                return nullptr;
            }
        }
    }
    return &it->second;
}

// --- loaders -------------------------------------------------------------------------------

void ResourceManager::LoadUIPrefab(const std::string& abName, const std::string& assetName,
                                   platform::SceneObject* parent, LuaTable luaTable, LuaFunction func) {
    // The parent may be destroyed before the load ends; a Ref notices that, where a raw pointer
    // would dangle.
    platform::Ref<platform::SceneObject> parentRef(parent);
    LoadAsset(AssetKind::Template, abName, {assetName},
              [this, parentRef, luaTable, func, abName](const LoadedObjects& objs) {
                  auto tpl = objs.empty() ? nullptr : std::dynamic_pointer_cast<platform::ObjectTemplate>(objs[0]);
                  if (!tpl) return;
                  platform::SceneObject* go = tpl->Instantiate(GetEngine().GetScene());
                  if (!go) return;
                  go->SetParent(parentRef.Get(), false);
                  // Attached before func is called, so that func receives an object already bound
                  // to its table.
                  AttachScriptComponent(*go, luaTable, abName);
                  if (func) CallWithObject(func, go);
              });
}

void ResourceManager::LoadUIPrefab(const std::string& abName, const std::string& assetName, LuaTable luaTable,
                                   LuaFunction func) {
    LoadAsset(AssetKind::Template, abName, {assetName}, [func](const LoadedObjects& objs) {
        if (!func) return;
        auto tpl = objs.empty() ? nullptr : std::dynamic_pointer_cast<platform::ObjectTemplate>(objs[0]);
        // Unlike the overload that builds the object, this one calls func with null when the asset
        // is missing or no template, so the script hears of the failure.
        CallWithObject(func, platform::AssetPtr(tpl));
    });
}

void ResourceManager::LoadPrefab(const std::string& abName, const std::string& assetName, ObjectsCallback func) {
    LoadAsset(AssetKind::Template, abName, {assetName}, std::move(func));
}

void ResourceManager::LoadPrefab(const std::string& abName, std::vector<std::string> assetNames, ObjectsCallback func) {
    LoadAsset(AssetKind::Template, abName, std::move(assetNames), std::move(func));
}

void ResourceManager::LoadPrefab(const std::string& abName, std::vector<std::string> assetNames, LuaFunction func) {
    // With no native callback, Serve passes the whole array to the Lua function and releases it
    // after the call.
    LoadAsset(AssetKind::Template, abName, std::move(assetNames), {}, std::move(func));
}

void ResourceManager::LoadSprites(const std::string& packName, std::vector<std::string> spNames, LuaFunction func) {
    LoadAsset(AssetKind::Sprite, packName, std::move(spNames), {}, std::move(func));
}

void ResourceManager::SingleAsset(AssetType type, const std::string& abName, const std::string& name, LuaFunction func) {
    LoadAsset(type, abName, {name}, [func, type](const LoadedObjects& objs) {
        if (!func) return;
        // Goes through a native callback because Serve would hand Lua an array; here the script
        // gets a single object, or null if it is missing or of another kind.
        CallWithObject(func, objs.empty() || !objs[0] || objs[0]->Kind() != type ? nullptr : objs[0]);
    });
}

void ResourceManager::LoadSprite(const std::string& packName, const std::string& spName, LuaFunction func) {
    SingleAsset(AssetKind::Sprite, packName, spName, std::move(func));
}

void ResourceManager::LoadAudioClip(const std::string& packName, const std::string& spName, LuaFunction func) {
    SingleAsset(AssetKind::SoundClip, packName, spName, std::move(func));
}

void ResourceManager::LoadTexture(const std::string& packName, const std::string& spName, LuaFunction func) {
    SingleAsset(AssetKind::Texture, packName, spName, std::move(func));
}

void ResourceManager::LoadFont(const std::string& packName, const std::string& spName, LuaFunction func) {
    SingleAsset(AssetKind::Font, packName, spName, std::move(func));
}

// --- unloading -----------------------------------------------------------------------------

void ResourceManager::UnloadAssetBundle(const std::string& abName, bool isThorough, int32_t decCount) {
    auto path = GetRealAssetPath(abName);
    if (!path) return;
    // A loaded bundle holds its dependencies until it goes itself, so a call that merely lowers
    // the count leaves them alone.
    if (UnloadAssetBundleInternal(*path, isThorough, decCount)) UnloadDependencies(*path, isThorough);
}

bool ResourceManager::UnloadAssetBundleInternal(const std::string& abName, bool isThorough, int32_t decCount) {
    AssetBundleInfo* info = GetLoadedAssetBundle(abName);
    if (!info) return false;
    info->m_ReferencedCount -= decCount;
    Trace("UnloadAssetBundleInternal RefrencedCount after " + abName + " : " + std::to_string(info->m_ReferencedCount) +
          ",  decCount: " + std::to_string(decCount));
    // With count 2 and decCount 1 the bundle stays at 1; the next such call reaches 0 and goes on
    // to unload. A decCount above the count gives a negative number and unloads as well.
    if (info->m_ReferencedCount > 0) {
        Trace(abName + " m_ReferencedCount ***********************************************************************: " +
              std::to_string(info->m_ReferencedCount));
        return false;
    }
    // A pending list still needs the bundle, also while Serve is running its callbacks. The record
    // stays, with the lowered count.
    if (m_LoadRequests.count(abName)) {
        Trace("m_LoadRequests.ContainsKey(abName) return");
        return false;
    }
    // Copied before the erase, which destroys the record that info points to.
    BundlePtr bundle = info->m_AssetBundle;
    m_LoadedAssetBundles.erase(abName);
    if (bundle) bundle->Unload(isThorough);
    Trace(abName + " has been unloaded successfully");
    return true;
}

void ResourceManager::UnloadDependencies(const std::string& abName, bool isThorough) {
    auto it = m_Dependencies.find(abName);
    if (it == m_Dependencies.end()) return;
    // A copy, since the recursion below erases entries of m_Dependencies. The final erase goes by
    // key for the same reason, not by the iterator.
    std::vector<std::string> deps = it->second;
    for (const auto& name : deps)
        if (UnloadAssetBundleInternal(name, isThorough, 1)) UnloadDependencies(name, isThorough);
    m_Dependencies.erase(abName);
}

void ResourceManager::UnloadAll() {
    // Routines suspended in a load compare this number when they resume, and stop instead of
    // recording or serving anything.
    ++m_UnloadAllCount;
    // The table is emptied before the bundles are unloaded, so nothing that runs meanwhile can
    // find a record of a closed bundle.
    auto loaded = std::move(m_LoadedAssetBundles);
    m_LoadedAssetBundles.clear();
    for (auto& [path, info] : loaded)
        if (info.m_AssetBundle && !info.m_AssetBundle->IsUnloaded()) info.m_AssetBundle->Unload(true);
    m_Dependencies.clear();
    m_LoadRequests.clear();
    // This also frees routines that wait for a dependency to leave the set. The manifest pointer
    // and m_AllManifest are not reset here; ManifestLive tells whether the manifest can still be
    // used.
    m_assetLoadings.clear();
}

} // namespace velmor
