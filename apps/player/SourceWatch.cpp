/*
 * Polls the watched folders in each early frame and brings edits into the running game. Poll sorts
 * changed files into scripts, which go to m_Reload, and other files of the source folder, which go
 * to RebuildAssets. That method rebuilds the package and drops the changed bundles from the
 * resource manager, so that later requests read the new ones. Failed reloads and builds are
 * reported through the session and the game goes on with what it had. The frame hook holds `this`,
 * so the session must outlive the object.
 */
#include "SourceWatch.h"

#include <filesystem>

#include "Session.h"
#include "SourcePackage.h"
#include "host/core/AppConst.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/resources/ResourceManager.h"

namespace velmor::player {

namespace fs = std::filesystem;

namespace {
std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// `path` below `folder` ("" when folder is the root): the rest, else nullopt.
std::optional<std::string> Below(const std::string& path, const std::string& folder) {
    if (folder.empty()) return path;
    // The slash test keeps siblings apart: "/g/shop/lua" is below "/g/shop" and gives "lua", while
    // "/g/shop2" is not. The size test comes first so that the index stays inside `path`.
    if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/') return path.substr(folder.size() + 1);
    return std::nullopt;
}
} // namespace

bool SourceWatch::IsEditorScratch(const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    // The empty test must come first, since front() and back() need at least one character.
    return name.empty() || name.front() == '.' || name.back() == '~' || name.ends_with(".swp") || name.ends_with(".tmp") ||
           name == "4913";
}

SourceWatch::SourceWatch(Session& session, lua_State* L, const WatchPlan& plan)
    : m_Session(session), m_Plan(plan), m_Reload(L, plan.scriptFolders, plan.entryFile) {
    if (plan.source) m_Watched.push_back({std::make_unique<devtools::FolderWatch>(plan.source->SourceFolder()), true});
    // Script folders inside the source folder are covered by its own watch; a second one would
    // report the same edit twice.
    for (const auto& folder : plan.scriptFolders)
        if (!plan.source || !Below(folder, plan.source->SourceFolder()))
            m_Watched.push_back({std::make_unique<devtools::FolderWatch>(folder), false});
    m_Hook = session.Engine().AddFrameHook(platform::Engine::HookPoint::EarlyFrame, [this] { Poll(); });
}

SourceWatch::~SourceWatch() { m_Session.Engine().RemoveFrameHook(m_Hook); }

void SourceWatch::Poll() {
    // Gathered over all folders first, so one poll causes at most one reload and one rebuild,
    // however many files changed.
    std::vector<std::string> scripts, assets;
    for (auto& w : m_Watched) {
        if (!w.watch) continue;
        auto changes = w.watch->Poll();
        for (const auto& file : changes.files) {
            // A file gone again by now was an editor's temporary one.
            std::error_code ec;
            if (IsEditorScratch(file) || !fs::is_regular_file(w.watch->Root() + "/" + file, ec)) continue;
            // Scripts reload; with a source folder any other file may be an asset (the build
            // decides whether it is one of its inputs).
            if (file.ends_with(".lua")) scripts.push_back(w.watch->Root() + "/" + file);
            else if (w.assets) assets.push_back(file);
        }
        // Handled after the file loop and with the message before the reset, as both still use the
        // watch. The emptied entry stays in m_Watched and is skipped from then on.
        if (changes.rootGone) {
            m_Session.Say("velmor-player: the watched folder " + w.watch->Root() + " is gone; --watch stops watching it (the game goes on)");
            w.watch.reset();
        }
    }
    if (!scripts.empty()) {
        auto report = m_Reload.Reload(scripts);
        if (!report.reloaded.empty()) m_Session.Say("velmor-player: reloaded " + Joined(report.reloaded));
        for (const auto& failure : report.failures) m_Session.Say("velmor-player: " + failure + " (the old code runs on)");
    }
    if (!assets.empty()) RebuildAssets(assets);
}

void SourceWatch::RebuildAssets(const std::vector<std::string>& changed) {
    std::vector<std::string> rebuilt;
    try {
        // m_Plan.source is set whenever this runs: Poll collects assets only from the entry marked
        // for them, which the constructor adds only with a source.
        rebuilt = m_Plan.source->Rebuild();
    } catch (const SourceBuildError& e) {
        m_Session.Say(std::string("velmor-player: not rebuilt after ") + Joined(changed) + " changed: " + e.what() +
                      " (the last good build stays)");
        return;
    }
    std::vector<std::string> bundles;
    auto* resources = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    // Forgotten without destroying what was loaded from it: objects in use stay as they are,
    // and the next request reads the new bundle.
    auto forget = [resources](const std::string& path) {
        if (!resources) return;
        if (auto it = resources->m_LoadedAssetBundles.find(path); it != resources->m_LoadedAssetBundles.end()) {
            if (it->second.m_AssetBundle) it->second.m_AssetBundle->Unload(false);
            resources->m_LoadedAssetBundles.erase(it);
        }
    };
    bool manifest = false;
    for (const auto& file : rebuilt) {
        if (file == AppConst::AssetDir) manifest = true;
        // Other package files need no forgetting here; the manifest is dealt with after the loop,
        // once the changed bundles are out of the table.
        if (!file.ends_with(".bndl")) continue;
        bundles.push_back(file);
        forget(file);
    }
    // The new manifest names the new bundles' digests, which the bundle cache goes by.
    if (manifest && resources && resources->m_AssetBundleManifest) {
        // The old manifest bundle has to leave the table before Initialize asks for the same path
        // again. If no manifest was loaded yet, there is nothing to refresh and this step is
        // skipped.
        forget(AppConst::AssetDir);
        resources->Initialize(AppConst::AssetDir, {});
    }
    m_Session.Say("velmor-player: rebuilt " + (bundles.empty() ? std::string("the package (no bundle changed)") : Joined(bundles)) +
                  " after " + Joined(changed) + " changed");
}

} // namespace velmor::player
