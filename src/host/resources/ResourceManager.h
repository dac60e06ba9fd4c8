#pragma once
// The resource manager: loads bundles with their dependencies, serves asset requests out
// of them and counts the references held on each loaded bundle.
//
// Everything runs on the main thread, in calls and in routines on this component. A
// bundle is transferred once however many callers want it: requests that arrive while it
// loads join its pending list in m_LoadRequests, served in one pass when it is there.
//
// Reference counting (invariants, kept by every operation below):
//  1. A record is created with count 1 when a bundle's transfer ends with a bundle,
//     whoever started the transfer.
//  2. A bundle that resolves its dependency list takes one reference on each dependency
//     that is already loaded (count + 1). A dependency that it has to load itself keeps the
//     initial 1 of rule 1 as that reference; no further increment.
//  3. Every asset request that is served takes one reference. When the asset request's
//     own routine had to load the bundle, the first 1 of rule 1 is taken over by the
//     requests instead of added to.
//  4. Bundle-only requests (LoadAssetBundle) take no reference. When such a request caused
//     the load, the initial 1 stays on the bundle; when it was loaded, its count is unchanged.
//  5. References are given back by UnloadAssetBundle with an explicit amount. A bundle is
//     unloaded when its count is at zero or below and no request list is pending for it;
//     unloading it gives back one reference on each dependency recorded for it in
//     m_Dependencies, recursively.
//
// Cases settled here:
//  - A callback that throws (a script error) is logged through Util.LogError; the rest of
//    its list is still served and the list is removed as usual, so no pending list is left.
//  - A second transfer of a path (a bundle requested while it is in flight as another's
//    dependency) keeps one record: the late bundle is dropped and its initial reference is
//    added to the record, so whoever started that transfer holds the reference it counts
//    on. m_assetLoadings holds the path until the first of its transfers ends.
//  - An asset routine that loaded its bundle and then finds no pending list (a newer list
//    was served by another routine) gives its transfer's reference back, so every reference
//    still has a holder.
//  - UnloadAll while transfers are in flight (a bundle's or its dependencies'): the bundles
//    they bring are closed, not recorded, and their routines serve nothing, so no bundle
//    stays loaded without a holder; a later request transfers them again.
//  - A bundle-only request in a list served by the asset routine is served the bundle-only
//    way (its native callback gets the bundle, its Lua function an empty array, no
//    reference taken); the others are served as asset requests.
//  - A bundle the manifest does not list has no content hash: it is transferred without
//    the cache (never under an all-zero key). Without a live manifest (before Initialize,
//    or after UnloadAll destroyed it) a bundle load fails with a logged error.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/Manager.h"
#include "host/resources/AssetBundleInfo.h"
#include "platform/assets/BundleLoader.h"
#include "platform/assets/BundleManifest.h"
#include "platform/engine/Engine.h"
#include "platform/lua/LuaReference.h"

namespace velmor {

class ResourceManager : public Manager {
public:
    using AssetType = platform::AssetKind;
    using LoadedObjects = std::vector<platform::AssetPtr>;
    using ObjectsCallback = std::function<void(const LoadedObjects&)>;
    using BundleCallback = std::function<void(const platform::BundlePtr&)>;
    using LuaFunction = platform::lua::LuaFunction;
    using LuaTable = platform::lua::LuaTable;

    struct LoadAssetRequest {
        AssetType assetType = AssetType::Template;
        std::optional<std::vector<std::string>> assetNames; // absent in bundle requests
        LuaFunction luaFunc;
        ObjectsCallback sharpFunc;
        BundleCallback sharpBundleFunc;
    };

    const char* KindName() const override { return "ResourceManager"; }

    // --- bundles --------------------------------------------------------------------------
    // Reads the manifest bundle `manifestName` (never through the cache) and calls initOK
    // once the manifest is in place. The manifest bundle then holds count 1 (one served
    // asset request). initOK is never called when the manifest cannot be loaded.
    void Initialize(const std::string& manifestName, std::function<void()> initOK);
    // Gives back the manifest bundle's reference without destroying the manifest object.
    void UnloadMainfest();
    // Loads the bundle with its dependencies; no reference is taken (rule 4). The native
    // callback gets the bundle, the Lua function an empty array (and is then released).
    // A name that resolves to nothing is dropped without callbacks.
    void LoadAssetBundle(const std::string& abName, BundleCallback action = {}, LuaFunction func = {});

    // --- assets ---------------------------------------------------------------------------
    // Loads the named assets of `type` once the bundle is there; each served request takes
    // one reference (rule 3). Results are in name order, none where the bundle lacks one.
    void LoadAsset(AssetType type, const std::string& abName, std::vector<std::string> assetNames,
                   ObjectsCallback action = {}, LuaFunction func = {});
    template <class T>
    void LoadAsset(const std::string& abName, std::vector<std::string> assetNames, ObjectsCallback action = {},
                   LuaFunction func = {}) {
        LoadAsset(T::StaticKind, abName, std::move(assetNames), std::move(action), std::move(func));
    }

    // A new UI object from the template, parented under `parent` (local placement kept),
    // with a script component bound to `luaTable` and the bundle name as given; `func` gets
    // the object and is not released. Nothing is built when the template is missing.
    void LoadUIPrefab(const std::string& abName, const std::string& assetName, platform::SceneObject* parent,
                      LuaTable luaTable, LuaFunction func);
    // The template itself (no instance) to `func`, or nil; `luaTable` is not used.
    void LoadUIPrefab(const std::string& abName, const std::string& assetName, LuaTable luaTable, LuaFunction func);
    void LoadPrefab(const std::string& abName, const std::string& assetName, ObjectsCallback func);
    void LoadPrefab(const std::string& abName, std::vector<std::string> assetNames, ObjectsCallback func);
    // The array to `func`, which is then released.
    void LoadPrefab(const std::string& abName, std::vector<std::string> assetNames, LuaFunction func);
    void LoadSprites(const std::string& packName, std::vector<std::string> spNames, LuaFunction func);
    // The asset, or nil when it is missing or of another kind, to `func` (not released).
    void LoadSprite(const std::string& packName, const std::string& spName, LuaFunction func);
    void LoadAudioClip(const std::string& packName, const std::string& spName, LuaFunction func);
    void LoadTexture(const std::string& packName, const std::string& spName, LuaFunction func);
    void LoadFont(const std::string& packName, const std::string& spName, LuaFunction func);

    // --- unloading ------------------------------------------------------------------------
    // Gives back decCount references; unloads the bundle (with its loaded objects when
    // isThorough) and then its dependencies as their counts allow (rule 5).
    void UnloadAssetBundle(const std::string& abName, bool isThorough = false, int32_t decCount = 1);
    // Unloads every loaded bundle with its objects and forgets all bundle state; pending
    // requests are dropped without callbacks. The manifest fields are kept.
    void UnloadAll();

    // --- internal operations (public for tests and the script API) ------------------------
    // "AppAssets" unchanged; otherwise lower-cased with ".bndl" added when missing; a name
    // with a folder part as it is; a bare name through the manifest. None when not found
    // ("GetRealAssetPath Error:>>" + name is logged).
    std::optional<std::string> GetRealAssetPath(const std::string& abName) const;
    // Serves the pending bundle requests of abName.
    platform::Routine OnLoadAssetBundle(std::string abName);
    // Loads one bundle and its dependencies. `type` is the asset type of the request that
    // caused it (none for the bundle itself); only the manifest type changes the load.
    platform::Routine OnLoadAssetBundle(std::string abName, std::optional<AssetType> type);
    // Serves the pending asset requests of abName.
    platform::Routine OnLoadAsset(AssetType type, std::string abName);
    // The record, or none; none too while a dependency recorded for it is not loaded (that
    // dependency's name is logged at error level through the script-binding logger).
    AssetBundleInfo* GetLoadedAssetBundle(const std::string& abName);
    // Gives back decCount references; true when the bundle was unloaded.
    bool UnloadAssetBundleInternal(const std::string& abName, bool isThorough, int32_t decCount = 1);
    void UnloadDependencies(const std::string& abName, bool isThorough);

    // Where bundles come from: by default Util.GetFinalPath in URL form (a search folder
    // holding the file, else the packaged location). A resolver serves them from elsewhere,
    // e.g. a web server.
    void SetBundleUrlResolver(std::function<std::string(const std::string& abName)> resolver) {
        m_BundleUrlResolver = std::move(resolver);
    }
    std::string BundleUrl(const std::string& abName) const;
    platform::BundleLoader& Loader() { return *m_Loader; }
    // Receives every trace line (they are otherwise discarded, like Util.Log).
    void SetTraceListener(std::function<void(const std::string&)> listener) { m_TraceListener = std::move(listener); }

    // --- state (read by tests; owned here) -----------------------------------------------
    using RequestList = std::deque<LoadAssetRequest>;
    std::vector<std::string> m_AllManifest;
    std::shared_ptr<platform::BundleManifest> m_AssetBundleManifest;
    std::map<std::string, std::vector<std::string>> m_Dependencies;
    std::map<std::string, AssetBundleInfo> m_LoadedAssetBundles;
    // A list is shared so a serving routine can tell its own list from a newer one made
    // under the same path after an UnloadAll.
    std::map<std::string, std::shared_ptr<RequestList>> m_LoadRequests;
    std::set<std::string> m_assetLoadings;
    // Counts UnloadAll calls: a routine that sees it change while it waited belongs to
    // tables that are gone, so it records nothing and serves nothing.
    uint64_t m_UnloadAllCount = 0;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    // The request list waiting for a bundle, as a routine sees it before the transfer.
    std::weak_ptr<RequestList> PendingList(const std::string& abName) const;
    // A routine's transfer failed: drops the list it started with (unless an UnloadAll
    // replaced it with a newer one) and logs the failure.
    void BundleFailed(const std::string& abName, const std::weak_ptr<RequestList>& mine);
    void Serve(const std::string& abName, bool bundleOnlyRoutine);
    void Enqueue(const std::string& path, LoadAssetRequest request, bool assetRoutine, AssetType type);
    LoadedObjects LoadNames(const platform::BundlePtr& bundle, AssetType type, const std::vector<std::string>& names);
    void SingleAsset(AssetType type, const std::string& abName, const std::string& name, LuaFunction func);
    void RecordBundle(const std::string& abName, platform::BundlePtr bundle);
    bool ManifestLive() const;
    void Trace(const std::string& line) const;

    // The driver goes first on destruction: aborting its requests runs their completion
    // handlers while the loader they report to is still there.
    std::unique_ptr<platform::BundleLoader> m_Loader;
    std::unique_ptr<platform::WebRequestDriver> m_Web;
    platform::Engine::HookId m_PollHook = 0;
    platform::Engine::HookId m_IoWatch = 0;
    std::function<std::string(const std::string&)> m_BundleUrlResolver;
    std::function<void(const std::string&)> m_TraceListener;
};

} // namespace velmor
