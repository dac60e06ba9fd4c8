#include "Builder.h"

#include <lua.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

#include "host/ui/WidgetComponentTypes.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/assets/Decoders.h"
#include "platform/profile/JsonInput.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/render/Renderer.h"
#include "platform/engine/Text.h"
#include "platform/ui/UIComponentTypes.h"

namespace velmor::bundletool {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::AssetKind;
using platform::Bytes;

namespace {

struct Reference {
    std::string bundle;
    std::string name;
    AssetKind kind;
    std::vector<float> spriteRect; // a sprite's texture: the region [x, y, w, h] that must fit in it
};

// The component types templates may name: the engine's renderers and UI types, and the
// host's widgets.
const platform::ComponentTypes& TemplateTypes() {
    static const platform::ComponentTypes types = [] {
        platform::ComponentTypes t;
        platform::RegisterRendererTypes(t);
        platform::RegisterUIComponentTypes(t);
        RegisterWidgetComponentTypes(t);
        return t;
    }();
    return types;
}

struct Built {
    std::string path;
    std::vector<AssetSource> assets;
    std::vector<Bytes> data;
    std::set<std::string> dependencies;
    std::vector<std::pair<std::string, Reference>> references; // (source file, reference)
};

json ParseJson(const Bytes& data, const std::string& file) {
    json j;
    std::string why;
    if (!platform::ParseJsonInput(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), j, why))
        throw BuildError(file + ": not valid JSON (" + why + ")");
    return j;
}

// Every {"$asset": {...}} below `j`.
void CollectAssetReferences(const json& j, const std::string& file, std::vector<Reference>& out) {
    if (j.is_object()) {
        if (auto it = j.find("$asset"); it != j.end()) {
            const json& r = *it;
            if (!r.is_object() || !r.contains("name") || !r["name"].is_string() || !r.contains("kind") ||
                !r["kind"].is_string())
                throw BuildError(file + ": an asset reference needs \"name\" and \"kind\": " + r.dump());
            auto kind = platform::ParseAssetKind(r["kind"].get<std::string>());
            if (!kind) throw BuildError(file + ": unknown asset kind in reference: " + r.dump());
            std::string bundle = r.contains("bundle") && r["bundle"].is_string() ? r["bundle"].get<std::string>() : "";
            out.push_back({bundle, r["name"].get<std::string>(), *kind, {}});
        }
        for (const auto& [key, value] : j.items()) CollectAssetReferences(value, file, out);
    } else if (j.is_array()) {
        for (const auto& v : j) CollectAssetReferences(v, file, out);
    }
}

// Decodes the data as the player will, so broken sources fail here. Returns the asset's
// references to other assets.
std::vector<Reference> Check(const AssetSource& a, const Bytes& data, const std::string& file) {
    std::vector<Reference> refs;
    try {
        switch (a.kind) {
        case AssetKind::Texture:
            platform::DecodeImage(data.data(), data.size());
            break;
        case AssetKind::SoundClip:
            platform::DecodeSoundClip(data);
            break;
        case AssetKind::Font:
            platform::DecodeFont(data);
            break;
        case AssetKind::Template: {
            json j = ParseJson(data, file);
            platform::ObjectTemplate check(j, nullptr, "");
            auto problems = TemplateTypes().CheckTemplate(j);
            if (!problems.empty()) {
                std::string text = file + ": ";
                for (size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
                throw BuildError(text);
            }
            CollectAssetReferences(j, file, refs);
            break;
        }
        case AssetKind::Sprite: {
            json j = ParseJson(data, file);
            if (!j.is_object() || !j.contains("texture")) throw BuildError(file + ": a sprite needs a \"texture\"");
            const json& t = j["texture"];
            std::vector<float> rect;
            if (j.contains("rect")) {
                const json& r = j["rect"];
                if (!r.is_array() || r.size() != 4) throw BuildError(file + ": a sprite's \"rect\" is [x, y, w, h]");
                for (const auto& x : r) {
                    if (!x.is_number() || x.get<float>() < 0)
                        throw BuildError(file + ": a sprite's \"rect\" holds numbers of zero or more");
                    rect.push_back(x.get<float>());
                }
            }
            if (t.is_string()) refs.push_back({"", t.get<std::string>(), AssetKind::Texture, rect});
            else if (t.is_object() && t.contains("name") && t["name"].is_string())
                refs.push_back({t.value("bundle", std::string()), t["name"].get<std::string>(), AssetKind::Texture, rect});
            else throw BuildError(file + ": a sprite needs a \"texture\"");
            break;
        }
        case AssetKind::Text:
        case AssetKind::Manifest:
            break;
        }
    } catch (const platform::BundleError& e) {
        throw BuildError(file + ": " + e.what());
    } catch (const platform::ImageError& e) {
        throw BuildError(file + ": " + e.what());
    } catch (const json::exception& e) {
        throw BuildError(file + ": " + e.what());
    }
    return refs;
}

// A script that does not compile fails the build here, not the game at its first require.
void CheckScriptCompiles(const std::string& file, const Bytes& source) {
    lua_State* L = luaL_newstate();
    if (!L) throw BuildError(file + ": cannot start Lua to check the script");
    const int rc = luaL_loadbuffer(L, reinterpret_cast<const char*>(source.data()), source.size(), ("@" + file).c_str());
    std::string why = rc == 0 ? "" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot be loaded";
    lua_close(L);
    if (rc != 0) throw BuildError(why.rfind(file, 0) == 0 ? why : file + ": " + why);
}

// "net/sub/Name.lua" -> "lua/lua_net_sub.bndl"; a top-level script -> "lua/lua.bndl".
std::string LuaBundleFor(const std::string& relative) {
    std::string dir = fs::path(relative).parent_path().generic_string();
    std::string key = "lua";
    if (!dir.empty()) {
        std::replace(dir.begin(), dir.end(), '/', '_');
        key += "_" + dir;
    }
    return "lua/" + platform::ToLower(key) + ".bndl";
}

std::string Hex(const Bytes& b) { return platform::Hash128::Of(b.data(), b.size()).ToHex(); }

using BuiltBundles = std::map<std::string, Built>;

// Reads a source file by its path below the source root; errors name the full path.
struct SourceReader {
    const std::string& root;
    std::pair<std::string, Bytes> operator()(const std::string& relative) const {
        std::string full = (fs::path(root) / relative).string();
        try {
            return {full, platform::files::ReadBytes(full)};
        } catch (const platform::FileError& e) {
            throw BuildError(e.what());
        }
    }
};

// The bundles the build file lists, with their assets checked and their references noted.
BuiltBundles ReadListedBundles(const BuildFile& build, const SourceReader& read) {
    BuiltBundles bundles;
    for (const auto& b : build.bundles) {
        Built& out = bundles[b.path];
        out.path = b.path;
        out.dependencies.insert(b.dependencies.begin(), b.dependencies.end());
        std::set<std::pair<AssetKind, std::string>> names;
        for (const auto& a : b.assets) {
            auto [full, data] = read(a.file);
            if (!names.insert({a.kind, a.name}).second)
                throw BuildError(full + ": bundle " + b.path + " already has a " + platform::AssetKindName(a.kind) +
                                 " named \"" + a.name + "\"");
            for (auto& r : Check(a, data, full)) out.references.push_back({full, r});
            out.assets.push_back(a);
            out.data.push_back(std::move(data));
        }
    }
    return bundles;
}

// Lua scripts: one bundle per folder, entries named "<file>.lua.bytes". Returns the paths of
// the Lua bundles.
std::set<std::string> AddLuaBundles(const BuildFile& build, const std::string& sourceRoot, const SourceReader& read,
                                    BuiltBundles& bundles) {
    std::set<std::string> luaBundles;
    if (build.luaFolder.empty()) return luaBundles;
    fs::path root = fs::path(sourceRoot) / build.luaFolder;
    std::vector<std::string> scripts;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".lua") scripts.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(scripts.begin(), scripts.end());
    for (const auto& s : scripts) {
        std::string path = LuaBundleFor(s);
        if (bundles.count(path) && !luaBundles.count(path))
            throw BuildError(build.file + ": bundle " + path + " is also the Lua bundle of " + s);
        luaBundles.insert(path);
        Built& out = bundles[path];
        out.path = path;
        std::string name = fs::path(s).filename().string() + ".bytes";
        for (const auto& existing : out.assets)
            if (platform::ToLower(existing.name) == platform::ToLower(name))
                throw BuildError((root / s).string() + ": another script of " + path + " is named " + existing.name);
        auto [full, data] = read((fs::path(build.luaFolder) / s).generic_string());
        CheckScriptCompiles(full, data);
        out.assets.push_back({name, AssetKind::Text, s});
        out.data.push_back(std::move(data));
    }
    return luaBundles;
}

// References: each must name an asset that the build makes; one into another bundle makes
// that bundle a dependency.
void ResolveReferences(BuiltBundles& bundles) {
    for (auto& [path, b] : bundles) {
        for (const auto& [file, r] : b.references) {
            std::string target = r.bundle.empty() ? path : r.bundle;
            auto it = bundles.find(target);
            const Bytes* data = nullptr;
            if (it != bundles.end())
                for (size_t i = 0; i < it->second.assets.size(); ++i)
                    if (it->second.assets[i].name == r.name && it->second.assets[i].kind == r.kind)
                        data = &it->second.data[i];
            if (!data)
                throw BuildError(file + ": references " + platform::AssetKindName(r.kind) + " \"" + r.name +
                                 "\" of bundle " + target + ", which the build does not make");
            if (!r.spriteRect.empty()) {
                platform::Image image = platform::DecodeImage(data->data(), data->size());
                const auto& q = r.spriteRect;
                if (q[0] + q[2] > image.width || q[1] + q[3] > image.height)
                    throw BuildError(file + ": the sprite's rect [" + fmt::format("{}, {}, {}, {}", q[0], q[1], q[2], q[3]) +
                                     "] lies outside its texture \"" + r.name + "\" (" + std::to_string(image.width) +
                                     " x " + std::to_string(image.height) + ")");
            }
            if (target != path) b.dependencies.insert(target);
        }
        b.dependencies.erase(path);
    }
}

// Every bundle written out, and the manifest bundle listing them with hashes and dependencies.
void WriteBundles(const BuiltBundles& bundles, PackageFiles& files) {
    platform::BundleManifest manifest;
    for (const auto& [path, b] : bundles) {
        platform::BundleWriter w(path);
        for (size_t i = 0; i < b.assets.size(); ++i) w.Add(b.assets[i].name, b.assets[i].kind, b.data[i]);
        Bytes bytes = w.ToBytes();
        manifest.Add({path, platform::Hash128::Of(bytes.data(), bytes.size()),
                      std::vector<std::string>(b.dependencies.begin(), b.dependencies.end())});
        files[path] = std::move(bytes);
    }
    // Bundles that need each other could never load: refuse the build with the loop named.
    for (const auto& [path, b] : bundles) {
        const std::vector<std::string> cycle = manifest.CycleThrough(path);
        if (cycle.empty()) continue;
        std::string named;
        for (const auto& c : cycle) named += (named.empty() ? "" : " -> ") + c;
        throw BuildError("bundles depend on each other in a cycle: " + named);
    }
    platform::BundleWriter m(platform::bundle_format::ManifestBundle);
    m.Add(platform::BundleManifest::AssetName, AssetKind::Manifest, manifest.ToJson());
    files[platform::bundle_format::ManifestBundle] = m.ToBytes();
}

// Built-in resources: one archive, each file named by its path without the extension.
void WriteBuiltinResources(const BuildFile& build, const std::string& sourceRoot, const SourceReader& read,
                           PackageFiles& files) {
    if (build.resourcesFolder.empty()) return;
    fs::path root = fs::path(sourceRoot) / build.resourcesFolder;
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) found.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(found.begin(), found.end());
    platform::BundleWriter w(platform::kBuiltinResourcesArchive);
    std::set<std::pair<AssetKind, std::string>> names;
    for (const auto& f : found) {
        auto [full, data] = read((fs::path(build.resourcesFolder) / f).generic_string());
        auto kind = platform::BuiltinResourceKind(fs::path(f).extension().string());
        if (!kind) throw BuildError(full + ": a built-in resource must be a sound, a PNG texture, a font or a text file");
        std::string name = (fs::path(f).parent_path() / fs::path(f).stem()).generic_string();
        if (!names.insert({*kind, name}).second)
            throw BuildError(full + ": another built-in " + platform::AssetKindName(*kind) + " is named \"" + name + "\"");
        Check({name, *kind, f}, data, full);
        w.Add(name, *kind, data);
    }
    files[platform::kBuiltinResourcesArchive] = w.ToBytes();
}

} // namespace

PackageFiles BuildPackage(const BuildFile& build, const std::string& sourceRoot) {
    const SourceReader read{sourceRoot};
    BuiltBundles bundles = ReadListedBundles(build, read);
    const std::set<std::string> luaBundles = AddLuaBundles(build, sourceRoot, read, bundles);
    ResolveReferences(bundles);

    PackageFiles files;
    WriteBundles(bundles, files);
    WriteBuiltinResources(build, sourceRoot, read, files);

    std::string list;
    for (const auto& p : luaBundles) list += p + "\n";
    files["lua/lua_bundles.txt"] = Bytes(list.begin(), list.end());

    for (const auto& extra : build.extraFiles) {
        if (files.count(extra) || extra == "files2.txt")
            throw BuildError(build.file + ": \"" + extra + "\" in \"files\" clashes with a file the build makes");
        files[extra] = read(extra).second;
    }

    // The packaged file list: every file beside it, with its MD5 and size.
    std::string index;
    for (const auto& [path, bytes] : files) index += path + "|" + Hex(bytes) + "|" + std::to_string(bytes.size()) + "\n";
    files["files2.txt"] = Bytes(index.begin(), index.end());
    return files;
}

void WritePackage(const PackageFiles& files, PackageKind kind, const std::string& out) {
    if (kind == PackageKind::Android) {
        std::vector<platform::ZipItem> items;
        for (const auto& [path, bytes] : files) {
            bool packed = (path.size() > 5 && path.ends_with(".bndl")) ||
                          path == platform::bundle_format::ManifestBundle || path == platform::kBuiltinResourcesArchive;
            items.push_back({"assets/" + path, bytes, packed});
        }
        platform::files::WriteBytes(out, platform::WriteDeterministicZip(items));
        return;
    }
    std::string folder = out + (kind == PackageKind::IOS ? "/Raw/" : "/AppAssets/");
    for (const auto& [path, bytes] : files) platform::files::WriteBytes(folder + path, bytes);
}

void WriteLooseScripts(const BuildFile& build, const std::string& sourceRoot, const std::string& out) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(sourceRoot) / build.luaFolder;
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".lua") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    for (const auto& script : scripts) {
        std::string relative = fs::relative(script, root).generic_string();
        Bytes bytes = platform::files::ReadBytes(script.generic_string());
        platform::files::WriteBytes(out + "/Velmor/Lua/" + relative, bytes);
        platform::files::WriteBytes(out + "/AppAssets/lua/" + relative, bytes);
    }
}

} // namespace velmor::bundletool
