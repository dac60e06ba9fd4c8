#pragma once
// A game's source folder (one with "bundles.json", the builder's input) built exactly as
// velmor-bundle builds it, with its checks and messages, into a private temporary package
// that is removed with the object: `run DIR` and `exec/test --source DIR` use it, and
// nothing is written into the source folder.
#include <map>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>

#include "PlayerOptions.h"
#include "TempDataFolder.h"
#include "bundle/BuildFile.h"

namespace velmor::player {

class Session;

// A source folder that does not build: the text is the builder's message.
class SourceBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SourcePackage {
public:
    // The build file's name inside a source folder.
    static constexpr const char* BuildFileName = "bundles.json";
    static bool IsSourceFolder(const std::string& folder);

    // Builds the package for `platform` (android: a ZIP package; ios: a Raw/ folder; any
    // other: a desktop folder). Throws SourceBuildError.
    SourcePackage(const std::string& sourceFolder, const std::string& platform);

    // Builds again from the sources (after a change); the package's files are replaced only
    // when every input passed. Returns the package files whose bytes changed ("shop.bndl",
    // "AppAssets"). Throws SourceBuildError and keeps the last good package.
    std::vector<std::string> Rebuild();

    // The package: what `run` opens and the install data folder of `exec --source`.
    const std::string& PackagePath() const { return m_Package; }
    const std::string& SourceFolder() const { return m_Source; }
    // The game's Lua folder (absolute), or empty when the build names none.
    std::string LuaFolder() const;
    const bundletool::BuildFile& Build() const { return m_Build; }

private:
    std::string m_Source;
    std::string m_Platform;
    TempDataFolder m_Folder;
    std::string m_Package;
    bundletool::BuildFile m_Build;
    std::map<std::string, std::string> m_Hashes; // package file -> its digest, as last built
};

// exec and test with --source DIR: the package built from DIR becomes the install data
// folder (refused beside --install). Nothing without --source. Throws SourceBuildError.
std::unique_ptr<SourcePackage> BuildSourceOption(PlayerOptions& options);

// exec and test with --source, once the application started (before the entry script): the
// game's Lua folder joins the script search folders and the resource manager reads the
// package's bundle manifest ("AppAssets") as a game's boot does, so scripts can load bundles
// and panels at once. False (and a line on standard error) when the manifest did not load.
bool LoadSourceManifest(Session& session, const SourcePackage& source);

} // namespace velmor::player
