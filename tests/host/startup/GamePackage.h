#pragma once
// A small game package placed as each platform profile expects it: the list files
// "files2.txt" and "lua/lua_bundles.txt", the manifest bundle "AppAssets" and one Lua bundle
// holding "Main.lua" (desktop players read "Main.lua" from the framework's Lua folder).
//   Android: a ZIP package (the install data folder) with everything under "assets/";
//   iOS: the folder install/Raw/;  WebGL and desktop: the folder install/AppAssets/.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/engine/Engine.h"
#include "platform/io/Files.h"
#include "support/EngineFixture.h"

namespace velmor::test {

struct GamePackage {
    std::string mainLua = "Main = { Start = function() entered = (entered or 0) + 1 end }";
    std::string files2 = "lua/lua.bndl|0123456789abcdef\nAppAssets|fedcba9876543210\n";
    std::string luaBundles = "lua/lua.bndl\n";
    std::set<std::string> omit; // packaged files left out ("files2.txt", "lua/lua_bundles.txt", ...)

    // Builds the package for `platform` below `dir` and returns the engine options to run it.
    platform::EngineOptions Place(const TempDir& dir, platform::RuntimePlatform platform) const {
        using platform::RuntimePlatform;
        platform::EngineOptions o = TestEngineOptions(dir, platform);
        std::map<std::string, platform::Bytes> files;
        platform::BundleWriter lua("lua/lua.bndl");
        lua.Add("Main.lua.bytes", platform::AssetKind::Text, mainLua);
        files["lua/lua.bndl"] = lua.ToBytes();
        platform::BundleManifest manifest;
        for (auto& [path, bytes] : files) manifest.Add({path, platform::Hash128::Of(bytes.data(), bytes.size()), {}});
        platform::BundleWriter m("AppAssets");
        m.Add(platform::BundleManifest::AssetName, platform::AssetKind::Manifest, manifest.ToJson());
        files["AppAssets"] = m.ToBytes();
        files["files2.txt"] = platform::Bytes(files2.begin(), files2.end());
        files["lua/lua_bundles.txt"] = platform::Bytes(luaBundles.begin(), luaBundles.end());
        for (const auto& name : omit) files.erase(name);

        if (platform == RuntimePlatform::Android) {
            o.profile.installDataFolder = dir.Str() + "/install/game.apk";
            std::vector<platform::ZipItem> items;
            for (auto& [path, bytes] : files) items.push_back({"assets/" + path, bytes, true});
            platform::files::WriteBytes(o.profile.installDataFolder, platform::WriteDeterministicZip(items));
            return o;
        }
        std::string folder = dir.Str() + (platform == RuntimePlatform::IOS ? "/install/Raw/" : "/install/AppAssets/");
        for (auto& [path, bytes] : files) platform::files::WriteBytes(folder + path, bytes);
        if (platform != RuntimePlatform::IOS && platform != RuntimePlatform::WebGL)
            platform::files::WriteText(dir.Str() + "/install/Velmor/Lua/Main.lua", mainLua);
        return o;
    }
};

} // namespace velmor::test
