#pragma once
// Turns a build file and its source tree into the files of an installable package:
// the bundles, the manifest bundle "AppAssets", "files2.txt" and "lua/lua_bundles.txt".
// Every input is decoded once to check it, so a broken source fails the build with its
// file name rather than at run time. The output depends only on the inputs.
#include <map>
#include <string>

#include "BuildFile.h"
#include "platform/io/Files.h"

namespace velmor::bundletool {

enum class PackageKind { Desktop, IOS, Android };

// Package-relative path ("ui/shop.bndl", "AppAssets", "files2.txt") -> bytes.
using PackageFiles = std::map<std::string, platform::Bytes>;

PackageFiles BuildPackage(const BuildFile& build, const std::string& sourceRoot);

// Desktop: `out` is the install data folder; files go to out/AppAssets/. iOS: out/Raw/.
// Android: `out` is the package file, a ZIP with the files under assets/.
void WritePackage(const PackageFiles& files, PackageKind kind, const std::string& out);

// Desktop players read loose scripts rather than Lua bundles: copies the Lua folder to
// OUT/Velmor/Lua (where development builds look) and OUT/AppAssets/lua (the Windows player's).
void WriteLooseScripts(const BuildFile& build, const std::string& sourceRoot, const std::string& out);

} // namespace velmor::bundletool
