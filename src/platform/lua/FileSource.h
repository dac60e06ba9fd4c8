#pragma once
// Where scripts come from: search folders on disk, or registered script bundles.
//
// File names are slash paths ending in ".lua" ("Main.lua", "net/Network.lua"); a name
// without the extension gets it; a module name for require ("net.Network") maps to the
// file name with dots turned into slashes.
//
// Folder mode (bundle mode off): each search folder is a pattern "<folder>/?.lua" where the
// file name without ".lua" replaces "?"; patterns are tried in the order added; failing
// those, ReadFile (not FindModule) tries the name itself as a path.
//
// Bundle mode: a script is looked up in registered bundles only, by this convention:
//   file "dir/sub/Name.lua" -> bundle key "lua_dir_sub" (lower case; "lua" for a file at
//   the top), entry "Name.lua.bytes" (as written, then in lower case).
// So module "net.Network" is entry "Network.lua.bytes" of bundle "lua_net", and "Main.lua"
// is entry "Main.lua.bytes" of bundle "lua". Bundles named "lua/lua_net.bndl" in the bundle
// list register under "lua_net" (the host strips "lua/" and ".bndl").
//
// The host may derive its own source (the loader) and override the read functions.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/lua/ScriptBundle.h"

namespace velmor::platform::lua {

struct ScriptFile {
    std::string bytes;
    std::string chunkName; // "@" + where it was found: shown in error messages and tracebacks
};

class FileSource {
public:
    FileSource() = default;
    virtual ~FileSource() = default;

    bool BundleMode() const { return m_BundleMode; }
    void SetBundleMode(bool on) { m_BundleMode = on; }

    // Adds the pattern for `folder` (no second slash when it ends with one). A pattern
    // already present is not added again. Returns the pattern.
    std::string AddSearchPath(const std::string& folder);
    const std::vector<std::string>& SearchPatterns() const { return m_Patterns; }

    // Registers (or replaces) the bundle under `key`.
    void AddBundle(const std::string& key, std::shared_ptr<const ScriptBundle> bundle);
    const ScriptBundle* FindBundle(std::string_view key) const;
    size_t BundleCount() const { return m_Bundles.size(); }

    // The script with this file name, or nullopt.
    std::optional<ScriptFile> ReadFile(std::string_view fileName) const;
    // The script of module `module` ("a.b"), or nullopt.
    std::optional<ScriptFile> FindModule(std::string_view module) const;

    // The naming convention. `filePath` is a normalised file name ("a/b/C.lua").
    static std::string NormaliseFileName(std::string_view fileName);
    static std::string BundleKeyFor(std::string_view filePath);
    static std::string EntryNameFor(std::string_view filePath);

protected:
    virtual std::optional<ScriptFile> ReadFromBundles(const std::string& filePath) const;
    // `asGiven`: the name as the caller wrote it, tried as a path last (empty: not tried).
    virtual std::optional<ScriptFile> ReadFromFolders(const std::string& filePath, std::string_view asGiven) const;

private:
    bool m_BundleMode = false;
    std::vector<std::string> m_Patterns;
    std::unordered_map<std::string, std::shared_ptr<const ScriptBundle>> m_Bundles;
};

} // namespace velmor::platform::lua
