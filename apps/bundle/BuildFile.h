#pragma once
// The build file of a game source tree (docs/bundle-builder.md): which bundles to make
// from which source files, the Lua bundles, and the files to package beside them.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/AssetKind.h"

namespace velmor::bundletool {

// A build that cannot go on. The text names the file and what is wrong with it.
class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AssetSource {
    std::string name;           // the asset's name inside the bundle
    platform::AssetKind kind;
    std::string file;           // relative to the source tree
};

struct BundleSource {
    std::string path;                       // lower case, ends in ".bndl"
    std::vector<AssetSource> assets;
    std::vector<std::string> dependencies;  // declared ones; template references add more
};


struct BuildFile {
    std::string file; // where it was read from (for error texts)
    std::vector<BundleSource> bundles;
    // The folder of the Lua scripts; its scripts are grouped into one Lua bundle per folder
    // ("net/Network.lua" -> "lua/lua_net.bndl", entry "Network.lua.bytes"). Empty: none.
    std::string luaFolder;
    std::vector<std::string> extraFiles; // copied into the package as they are
    // The folder of the built-in resources, packed into the archive "Resources" (each file
    // named by its path below the folder without the extension). Empty: none.
    std::string resourcesFolder;
};

// Reads and checks the build file; `sourceRoot` is the tree its paths are relative to.
// Folder entries ({"folder": ..., "kind": ...}) expand to every file below the folder, in
// path order, each named after its file name without extension.
BuildFile ReadBuildFile(const std::string& buildFile, const std::string& sourceRoot);

} // namespace velmor::bundletool
