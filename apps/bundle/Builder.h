#pragma once
// Turns a build file and its source tree into the files of an installable package:
// the bundles, the manifest bundle "AppAssets", "files2.txt" and "lua/lua_bundles.txt".
// Every input is decoded once to check it, so a broken source fails the build with its
// file name rather than at run time; nothing is written before every input passed. The
// output depends only on the inputs.
#include <map>
#include <string>

#include "BuildFile.h"
#include "Progress.h"
#include "platform/assets/BundleManifest.h"
#include "platform/io/Files.h"

namespace velmor::bundletool {

enum class PackageKind { Desktop, IOS, Android };

// The files of a package as the build makes them, one at a time, into a private staging
// folder (removed with the object), so a build never holds every asset in memory.
class StagedPackage {
public:
    StagedPackage();
    ~StagedPackage();
    StagedPackage(const StagedPackage&) = delete;
    StagedPackage& operator=(const StagedPackage&) = delete;

    // Where the package-relative file ("ui/shop.bndl", "AppAssets", "files2.txt") is staged.
    std::string PathOf(const std::string& relative) const { return m_Folder + "/" + relative; }
    // Notes a file staged at PathOf(relative) with its MD5 and size (for files2.txt).
    void Add(const std::string& relative, platform::Hash128 hash, uint64_t size);
    void AddBytes(const std::string& relative, const platform::Bytes& bytes);

    struct File {
        platform::Hash128 hash;
        uint64_t size = 0;
    };
    // Package-relative path -> file, in path order.
    const std::map<std::string, File>& Files() const { return m_Files; }
    size_t BundleCount() const;

private:
    std::string m_Folder;
    std::map<std::string, File> m_Files;
};

// Checks every input (each read and decoded in turn), then writes the package's files into
// `out`, streaming each asset from its source file into its archive.
void BuildPackage(const BuildFile& build, const std::string& sourceRoot, StagedPackage& out, Progress& progress);

// Desktop: `out` is the install data folder; files go to out/AppAssets/. iOS: out/Raw/.
// Android: `out` is the package file, a ZIP with the files under assets/.
void WritePackage(const StagedPackage& files, PackageKind kind, const std::string& out, Progress& progress);

// Desktop players read loose scripts rather than Lua bundles: copies the Lua folder to
// OUT/Velmor/Lua (where development builds look) and OUT/AppAssets/lua (the Windows player's).
void WriteLooseScripts(const BuildFile& build, const std::string& sourceRoot, const std::string& out);

} // namespace velmor::bundletool
