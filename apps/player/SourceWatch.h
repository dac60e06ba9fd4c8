#pragma once
// --watch: the game's files watched while it runs. A changed script is loaded again in place
// (LuaReload); a changed asset of a source folder rebuilds the package, and the resource
// manager forgets the bundles whose bytes changed, so their next load reads the new build
// (a panel open now keeps what it was built from; the next CreatePanel builds it anew). One
// line on the console says what reloaded or why not; the game goes on either way.
#include <memory>
#include <string>
#include <vector>

#include "host/devtools/reload/FolderWatch.h"
#include "host/devtools/reload/LuaReload.h"
#include "platform/engine/Engine.h"

struct lua_State;

namespace velmor::player {

class Session;
class SourcePackage;

// What a run watches: the folders its scripts come from (in search order), the file they
// started from, and the source folder whose assets it was built from (none for a plain exec
// script). Paths are absolute.
struct WatchPlan {
    std::vector<std::string> scriptFolders;
    std::string entryFile;
    SourcePackage* source = nullptr;
};

class SourceWatch {
public:
    // Starts watching (main thread). Throws std::runtime_error when a folder cannot be watched.
    SourceWatch(Session& session, lua_State* L, const WatchPlan& plan);
    ~SourceWatch();
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;

    // An editor's own files (".x.swp", "x~", "4913") are no change of the game.
    static bool IsEditorScratch(const std::string& file);

private:
    struct Watched {
        std::unique_ptr<devtools::FolderWatch> watch;
        bool assets = false; // a source folder: changes outside the scripts rebuild the package
    };
    void Poll();
    void RebuildAssets(const std::vector<std::string>& changed);

    Session& m_Session;
    WatchPlan m_Plan;
    devtools::LuaReload m_Reload;
    std::vector<Watched> m_Watched;
    platform::Engine::HookId m_Hook = 0;
};

} // namespace velmor::player
