#pragma once
// Loads changed script files again in the running Lua state. A file loaded as a module
// (package.loaded) runs again with its module name, and when both its old and new values
// are tables the new functions (and fields the old table lacks) are copied into the old
// table, which stays the module: code that holds the old table sees the new functions, and
// the values it holds (the game's state) stay. Global tables the file makes anew
// (`Demo = {}`) are merged into the old ones the same way. A file that does not compile or
// raises an error while it runs changes nothing (globals it replaced are put back) and the
// old code runs on. Then `Main.OnReload(files)` is called when the scripts define it.
// Main thread only, between frames.
#include <string>
#include <vector>

struct lua_State;

namespace velmor::devtools {

struct ReloadReport {
    std::vector<std::string> reloaded;  // files, relative to their script folder
    std::vector<std::string> failures;  // one message per file that was not reloaded
};

class LuaReload {
public:
    // `scriptFolders`: the folders modules are found in, in search order (absolute);
    // `entryFile`: the file the scripts started from (absolute; empty: none), which reloads
    // even though no require loaded it.
    LuaReload(lua_State* L, std::vector<std::string> scriptFolders, std::string entryFile);
    ~LuaReload();
    LuaReload(const LuaReload&) = delete;
    LuaReload& operator=(const LuaReload&) = delete;

    // `files`: changed files (absolute paths); those not ending in ".lua", outside the script
    // folders, or of modules not loaded yet (they load fresh when required) are left alone.
    ReloadReport Reload(const std::vector<std::string>& files);

private:
    bool ReloadFile(const std::string& path, const std::string& relative, std::string& failure);

    lua_State* m_L;
    std::vector<std::string> m_Folders;
    std::string m_Entry;
    int m_Merge = -2; // registry reference of the merging helper (LUA_NOREF)
};

} // namespace velmor::devtools
