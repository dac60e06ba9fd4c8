/*
 * Plans, checks and writes a game package. Planning turns the build file into a map of bundles
 * keyed by path, which the later steps fill in: the asset check adds sizes and references, and
 * resolving those adds dependencies. Only then are archives written to the staging folder, because
 * the manifest needs the final dependencies and each archive's hash. The file list comes last,
 * since it covers everything staged before it. Packaging is a separate step that zips the staged
 * files or moves them to their install folder.
 */
#include "Builder.h"

#include <lua.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/assets/Decoders.h"
#include "platform/profile/JsonInput.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/render/Renderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TextCase.h"
#include "platform/ui/UIComponentTypes.h"
#include "host/ui/WidgetTypes.h"

namespace velmor::bundletool {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::AssetKind;
using platform::Bytes;

namespace {

// A pointer from one asset to another, as read from a template or sprite. An empty `bundle` means
// the bundle of the asset that holds the reference.
struct Reference {
    std::string bundle;
    std::string name;
    AssetKind kind;
    // Left empty for template references and for sprites without a rect; the bounds check is then
    // skipped.
    std::vector<float> spriteRect; // a sprite's texture: the region [x, y, w, h] that must fit in it
};

// The component types templates may name: the engine's renderers and UI types, and the
// host's widgets.
const platform::ComponentTypes& TemplateTypes() {
    // Filled once, on the first call, and shared by every template check after that.
    static const platform::ComponentTypes types = [] {
        platform::ComponentTypes t;
        platform::RegisterRendererTypes(t);
        platform::RegisterUIComponentTypes(t);
        RegisterWidgetTypes(t);
        return t;
    }();
    return types;
}

// Templates are built here once to check their object references, as the player builds them.
platform::Scene& ScratchScene() {
    // Made at the first template check, so a build without templates never starts an engine.
    static platform::Engine engine;
    return engine.GetScene();
}

// An asset of a bundle: where its data comes from; a texture's size once it was checked.
struct PlannedAsset {
    // For a script or built-in resource, `source.file` is relative to its own folder rather than
    // to the source tree, so open files through `full`.
    AssetSource source;
    std::string full; // the source file's path
    // Compared with the file's size again when it is packed, to catch a source that changed in
    // between.
    uint64_t size = 0; // as checked
    // Stay 0 for anything but a texture. Sprite rects are measured against them, so all assets
    // must be checked before references are resolved.
    int width = 0, height = 0;
};

// One bundle on its way through the build. Keep the order of `assets` fixed between planning and
// checking, because scripts are found again by their index in it.
struct Built {
    std::string path;
    std::vector<PlannedAsset> assets;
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
    // Walks the whole tree depth first. Members of an object are visited even when it holds
    // "$asset", so references nested beside or below one are found too.
    if (j.is_object()) {
        if (auto it = j.find("$asset"); it != j.end()) {
            const json& r = *it;
            if (!r.is_object() || !r.contains("name") || !r["name"].is_string() || !r.contains("kind") ||
                !r["kind"].is_string())
                throw BuildError(file + ": an asset reference needs \"name\" and \"kind\": " + r.dump());
            auto kind = platform::ParseAssetKind(r["kind"].get<std::string>());
            if (!kind) throw BuildError(file + ": unknown asset kind in reference: " + r.dump());
            // A missing or non-string bundle becomes "", which resolves to the bundle of the
            // referring file.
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
std::vector<Reference> Check(PlannedAsset& a, const Bytes& data) {
    const std::string& file = a.full;
    std::vector<Reference> refs;
    // Decoder and JSON errors do not know the file, so the handlers below put its path in front. A
    // BuildError thrown inside matches none of them and passes through with its text unchanged.
    try {
        switch (a.source.kind) {
        case AssetKind::Texture: {
            const platform::Image image = platform::DecodeImage(data.data(), data.size());
            // Kept because the image is dropped here, while sprites that cut from this texture are
            // checked only after every asset was read.
            a.width = image.width;
            a.height = image.height;
            break;
        }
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
            // The references are tried in the scratch scene only when the component types passed,
            // so the message lists problems of one stage at a time.
            if (problems.empty()) problems = check.CheckReferences(ScratchScene(), TemplateTypes());
            if (!problems.empty()) {
                std::string text = file + ": ";
                // Joins all problems into one message, so two of them read "file: first; second".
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
            // Stays empty when the sprite has no "rect". Otherwise it holds exactly four values,
            // none negative; whether they fit the texture is not known yet.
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
            // The texture is either a plain name, looked up in the sprite's own bundle, or an
            // object with "name" and an optional "bundle". Both forms carry the rect along for the
            // later bounds check.
            if (t.is_string()) refs.push_back({"", t.get<std::string>(), AssetKind::Texture, rect});
            else if (t.is_object() && t.contains("name") && t["name"].is_string())
                refs.push_back({t.value("bundle", std::string()), t["name"].get<std::string>(), AssetKind::Texture, rect});
            else throw BuildError(file + ": a sprite needs a \"texture\"");
            break;
        }
        // Nothing to decode; the caller has already read the file, so a missing one still fails.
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
    // Each script gets a fresh state. Loading only compiles the chunk and does not run it, so no
    // libraries are opened and a script's requires are not followed.
    lua_State* L = luaL_newstate();
    if (!L) throw BuildError(file + ": cannot start Lua to check the script");
    // The leading "@" tells Lua that the chunk name is a file name, which makes its messages start
    // with "file:line:".
    const int rc = luaL_loadbuffer(L, reinterpret_cast<const char*>(source.data()), source.size(), ("@" + file).c_str());
    // The message belongs to the Lua state, so it is copied before the state is closed.
    std::string why = rc == 0 ? "" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot be loaded";
    lua_close(L);
    // Lua shortens long chunk names in its messages. The full path is added only when the text
    // does not already begin with it.
    if (rc != 0) throw BuildError(why.rfind(file, 0) == 0 ? why : file + ": " + why);
}

// "net/sub/Name.lua" -> "lua/lua_net_sub.bndl"; a top-level script -> "lua/lua.bndl".
std::string LuaBundleFor(const std::string& relative) {
    // Different folders can share a bundle: "net/sub/A.lua" and "net_sub/B.lua" both give
    // "lua/lua_net_sub.bndl". The planner therefore checks script names per bundle, not per
    // folder.
    std::string dir = fs::path(relative).parent_path().generic_string();
    std::string key = "lua";
    if (!dir.empty()) {
        std::replace(dir.begin(), dir.end(), '/', '_');
        key += "_" + dir;
    }
    return "lua/" + platform::ToLower(key) + ".bndl";
}

using BuiltBundles = std::map<std::string, Built>;

// The built-in resources: one archive, each file named by its path without the extension.
struct Resources {
    // Kept apart from `assets` because an empty list alone cannot tell "no folder named" from
    // "folder without files".
    bool wanted = false; // the build file names a folder (an empty one gives an empty archive)
    std::vector<PlannedAsset> assets;
};

// Reads a source file by its path below the source root; errors name the full path.
Bytes ReadSource(const std::string& full) {
    // Turns the file layer's error into a BuildError, so callers have one type to catch.
    try {
        return platform::files::ReadBytes(full);
    } catch (const platform::FileError& e) {
        throw BuildError(e.what());
    }
}

std::string FullPath(const std::string& root, const std::string& relative) { return (fs::path(root) / relative).string(); }

// The bundles the build file lists, with their assets' sources.
BuiltBundles PlanListedBundles(const BuildFile& build, const std::string& sourceRoot) {
    BuiltBundles bundles;
    for (const auto& b : build.bundles) {
        Built& out = bundles[b.path];
        out.path = b.path;
        out.dependencies.insert(b.dependencies.begin(), b.dependencies.end());
        // Names are unique per kind, so a texture and a sprite may both be called "shop", but two
        // textures may not.
        std::set<std::pair<AssetKind, std::string>> names;
        for (const auto& a : b.assets) {
            std::string full = FullPath(sourceRoot, a.file);
            if (!names.insert({a.kind, a.name}).second)
                throw BuildError(full + ": bundle " + b.path + " already has a " + platform::AssetKindName(a.kind) +
                                 " named \"" + a.name + "\"");
            // `full` is moved from here, so it must not be used after this line.
            out.assets.push_back({a, std::move(full)});
        }
    }
    return bundles;
}

// Lua scripts: one bundle per folder, entries named "<file>.lua.bytes". Returns the paths of
// the Lua bundles; `scripts` gets each script's place (bundle, index) in path order.
std::set<std::string> PlanLuaBundles(const BuildFile& build, const std::string& sourceRoot, BuiltBundles& bundles,
                                     std::vector<std::pair<std::string, size_t>>& placed) {
    std::set<std::string> luaBundles;
    if (build.luaFolder.empty()) return luaBundles;
    fs::path root = fs::path(sourceRoot) / build.luaFolder;
    std::vector<std::string> scripts;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".lua") scripts.push_back(fs::relative(e.path(), root).generic_string());
    // Directory iteration has no fixed order. Sorting makes bundle contents and check order depend
    // on the paths alone.
    std::sort(scripts.begin(), scripts.end());
    for (const auto& s : scripts) {
        std::string path = LuaBundleFor(s);
        // A path already in `luaBundles` is just another script for the same bundle. One found
        // only in `bundles` was listed by the build file, and mixing scripts into it is refused.
        if (bundles.count(path) && !luaBundles.count(path))
            throw BuildError(build.file + ": bundle " + path + " is also the Lua bundle of " + s);
        luaBundles.insert(path);
        Built& out = bundles[path];
        out.path = path;
        std::string name = fs::path(s).filename().string();
        name += ".bytes";
        // Names are compared without case, so "Shop.lua" and "shop.lua" cannot share a bundle.
        for (const auto& existing : out.assets)
            if (platform::ToLower(existing.source.name) == platform::ToLower(name))
                throw BuildError((root / s).string() + ": another script of " + path + " is named " + existing.source.name);
        // The size before the push is the index the script is about to take: 0 for the first, 1
        // for the next. An index stays valid when the vector grows, where a pointer would not.
        placed.push_back({path, out.assets.size()});
        // Filled member by member: GCC 12 at -O3 takes the nested braced form's string
        // members for uninitialised (-Wmaybe-uninitialized), which they are not.
        PlannedAsset script;
        script.source = {name, AssetKind::Text, s};
        script.full = FullPath(sourceRoot, (fs::path(build.luaFolder) / s).generic_string());
        out.assets.push_back(std::move(script));
    }
    return luaBundles;
}

// The kind comes from the file's extension, and the extension is then cut from the name.
Resources PlanBuiltinResources(const BuildFile& build, const std::string& sourceRoot) {
    Resources out;
    if (build.resourcesFolder.empty()) return out;
    out.wanted = true;
    fs::path root = fs::path(sourceRoot) / build.resourcesFolder;
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) found.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(found.begin(), found.end());
    std::set<std::pair<AssetKind, std::string>> names;
    for (const auto& f : found) {
        std::string full = FullPath(sourceRoot, (fs::path(build.resourcesFolder) / f).generic_string());
        auto kind = platform::BuiltinResourceKind(fs::path(f).extension().string());
        if (!kind) throw BuildError(full + ": a built-in resource must be a sound, a PNG texture, a font or a text file");
        // "ui/click.wav" becomes "ui/click". Files that differ only in extension therefore clash
        // when they are of the same kind, and may stand side by side when they are not.
        std::string name = (fs::path(f).parent_path() / fs::path(f).stem()).generic_string();
        if (!names.insert({*kind, name}).second)
            throw BuildError(full + ": another built-in " + platform::AssetKindName(*kind) + " is named \"" + name + "\"");
        out.assets.push_back({{name, *kind, f}, std::move(full)});
    }
    return out;
}

// Gives 0 when the size cannot be read. That only lowers a progress total; a missing file is
// reported when it is opened for checking.
uint64_t SizeOf(const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// Reads and decodes every asset in turn, as the player will; a script must compile. Only one
// asset's bytes are held at a time. Assets go in the order the build names them: the build
// file's bundles, the scripts by path, the built-in resources.
void CheckAssets(const BuildFile& build, BuiltBundles& bundles, const std::vector<std::pair<std::string, size_t>>& scripts,
                 Resources& resources, Progress& progress) {
    // The totals are added up before any reading, because the progress phase needs them at its
    // start.
    uint64_t count = resources.assets.size(), bytes = 0;
    for (const auto& [path, b] : bundles) {
        count += b.assets.size();
        for (const auto& a : b.assets) bytes += SizeOf(a.full);
    }
    for (const auto& a : resources.assets) bytes += SizeOf(a.full);
    progress.Begin("checking", count, bytes);
    // `into` is null for scripts and built-in resources, whose references are not collected. The
    // bytes are freed when the call returns, before the next asset is read.
    auto check = [&](PlannedAsset& a, Built* into, bool script) {
        const Bytes data = ReadSource(a.full);
        a.size = data.size();
        if (script) CheckScriptCompiles(a.full, data);
        else
            for (auto& r : Check(a, data))
                if (into) into->references.push_back({a.full, r});
        progress.Advance(data.size(), true);
    };
    // Goes by the build file's list, not the map: this gives the file's order and leaves out the
    // Lua bundles, whose scripts need the compile check below instead.
    for (const auto& listed : build.bundles) {
        Built& b = bundles.at(listed.path);
        for (auto& a : b.assets) check(a, &b, false);
    }
    for (const auto& [path, index] : scripts) check(bundles.at(path).assets[index], nullptr, true);
    for (auto& a : resources.assets) check(a, nullptr, false);
}

// References: each must name an asset that the build makes; one into another bundle makes
// that bundle a dependency.
void ResolveReferences(BuiltBundles& bundles) {
    // Needs the references and texture sizes from the asset check, so it must run after it.
    for (auto& [path, b] : bundles) {
        for (const auto& [file, r] : b.references) {
            std::string target = r.bundle.empty() ? path : r.bundle;
            auto it = bundles.find(target);
            const PlannedAsset* asset = nullptr;
            // Name and kind must both match; a sprite called "shop" does not satisfy a reference
            // to a texture "shop".
            if (it != bundles.end())
                for (const auto& a : it->second.assets)
                    if (a.source.name == r.name && a.source.kind == r.kind) asset = &a;
            if (!asset)
                throw BuildError(file + ": references " + platform::AssetKindName(r.kind) + " \"" + r.name +
                                 "\" of bundle " + target + ", which the build does not make");
            if (!r.spriteRect.empty()) {
                const auto& q = r.spriteRect;
                // The far edges may touch the border. In a 128 x 64 texture, [96, 0, 32, 64] ends
                // at 128 and 64 and passes, while [97, 0, 32, 64] ends at 129 and fails.
                if (q[0] + q[2] > asset->width || q[1] + q[3] > asset->height)
                    throw BuildError(file + ": the sprite's rect [" + fmt::format("{}, {}, {}, {}", q[0], q[1], q[2], q[3]) +
                                     "] lies outside its texture \"" + r.name + "\" (" + std::to_string(asset->width) +
                                     " x " + std::to_string(asset->height) + ")");
            }
            if (target != path) b.dependencies.insert(target);
        }
        // References never add the bundle itself, but the declared list may. Dropped here, it does
        // not count as a loop in the cycle check.
        b.dependencies.erase(path);
    }
}

// Bundles that need each other could never load: refuse the build with the loop named.
void RefuseCycles(const BuiltBundles& bundles) {
    // A throwaway manifest with empty hashes, used for its cycle search; only paths and
    // dependencies matter here.
    platform::BundleManifest shape;
    for (const auto& [path, b] : bundles)
        shape.Add({path, {}, std::vector<std::string>(b.dependencies.begin(), b.dependencies.end())});
    for (const auto& [path, b] : bundles) {
        const std::vector<std::string> cycle = shape.CycleThrough(path);
        if (cycle.empty()) continue;
        std::string named;
        for (const auto& c : cycle) named += (named.empty() ? "" : " -> ") + c;
        throw BuildError("bundles depend on each other in a cycle: " + named);
    }
}

// Writes one archive into the staging folder, its assets streamed from their files.
void WriteArchive(const std::string& path, const std::vector<PlannedAsset>& assets, StagedPackage& out, Progress& progress) {
    platform::BundleWriter w(path);
    try {
        for (const auto& a : assets) {
            // What is packed must be what was checked.
            if (SizeOf(a.full) != a.size) throw BuildError(a.full + ": the file changed while it was packed");
            w.AddFile(a.source.name, a.source.kind, a.full);
        }
    } catch (const platform::FileError& e) {
        throw BuildError(e.what());
    }
    // The writer reports bytes as it goes, which moves the progress line during a large archive.
    w.WriteTo(out.PathOf(path), [&](uint64_t bytes, bool done) { progress.Advance(bytes, done); });
    uint64_t size = 0;
    // Hashed from the staged file, so the hash covers the finished archive and not its sources.
    const platform::Hash128 hash = platform::Hash128::OfFile(out.PathOf(path), &size);
    out.Add(path, hash, size);
}

// Every bundle written out, and the manifest bundle listing them with hashes and dependencies.
void WriteBundles(const BuiltBundles& bundles, const Resources& resources, StagedPackage& out, Progress& progress) {
    uint64_t count = resources.assets.size(), bytes = 0;
    for (const auto& [path, b] : bundles) {
        count += b.assets.size();
        for (const auto& a : b.assets) bytes += SizeOf(a.full);
    }
    for (const auto& a : resources.assets) bytes += SizeOf(a.full);
    progress.Begin("writing", count, bytes);
    platform::BundleManifest manifest;
    for (const auto& [path, b] : bundles) {
        WriteArchive(path, b.assets, out, progress);
        // Reads the hash that WriteArchive has just noted; `at` would throw if the two calls were
        // swapped.
        manifest.Add({path, out.Files().at(path).hash, std::vector<std::string>(b.dependencies.begin(), b.dependencies.end())});
    }
    // Built last and in memory, since it holds the hashes of the bundles above. It lists neither
    // itself nor the built-in resources archive.
    platform::BundleWriter m(platform::bundle_format::ManifestBundle);
    m.Add(platform::BundleManifest::AssetName, AssetKind::Manifest, manifest.ToJson());
    out.AddBytes(platform::bundle_format::ManifestBundle, m.ToBytes());
    if (resources.wanted) WriteArchive(platform::kBuiltinResourcesArchive, resources.assets, out, progress);
}

// Moves a staged file to its place, replacing what is there; copies across file systems.
void MoveInto(const std::string& from, const std::string& to) {
    platform::files::CreateDirectories(fs::path(to).parent_path().string());
    std::error_code ec;
    // A rename is cheap but fails between file systems, and a temporary folder is often on another
    // one. After a copy, the staged original stays until the staging folder is removed.
    fs::rename(from, to, ec);
    if (!ec) return;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw BuildError("Cannot write file '" + to + "': " + ec.message());
}

} // namespace

StagedPackage::StagedPackage() {
    std::string pattern = (fs::temp_directory_path() / "velmor-bundle-XXXXXX").string();
    // mkdtemp creates the folder and writes its unique name over the X's in place, so it needs a
    // writable string.
    if (!mkdtemp(pattern.data())) throw BuildError("cannot make a staging folder in " + fs::temp_directory_path().string());
    m_Folder = pattern;
}

StagedPackage::~StagedPackage() {
    std::error_code ec;
    // The error code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_Folder, ec);
}

// Only records the entry; the file must be staged separately. Adding the same path again replaces
// the earlier entry.
void StagedPackage::Add(const std::string& relative, platform::Hash128 hash, uint64_t size) { m_Files[relative] = {hash, size}; }

void StagedPackage::AddBytes(const std::string& relative, const Bytes& bytes) {
    platform::files::WriteBytes(PathOf(relative), bytes);
    Add(relative, platform::Hash128::Of(bytes.data(), bytes.size()), bytes.size());
}

size_t StagedPackage::BundleCount() const {
    size_t n = 0;
    // Lua bundles count, and so does an extra file with this ending. The length test leaves out a
    // file named just ".bndl".
    for (const auto& [path, file] : m_Files) n += path.size() > 5 && path.ends_with(".bndl");
    return n;
}

void BuildPackage(const BuildFile& build, const std::string& sourceRoot, StagedPackage& out, Progress& progress) {
    // The order matters: Lua bundles are planned after the listed ones to detect clashes, and
    // cycles are sought once references have added their dependencies.
    BuiltBundles bundles = PlanListedBundles(build, sourceRoot);
    std::vector<std::pair<std::string, size_t>> scripts;
    const std::set<std::string> luaBundles = PlanLuaBundles(build, sourceRoot, bundles, scripts);
    Resources resources = PlanBuiltinResources(build, sourceRoot);
    CheckAssets(build, bundles, scripts, resources, progress);
    ResolveReferences(bundles);
    RefuseCycles(bundles);

    // What the build makes; an extra file may not take one of these places.
    std::set<std::string> made{platform::bundle_format::ManifestBundle, "lua/lua_bundles.txt", "files2.txt"};
    for (const auto& [path, b] : bundles) made.insert(path);
    if (!build.resourcesFolder.empty()) made.insert(platform::kBuiltinResourcesArchive);
    // Checked before anything is staged, so that an extra file cannot overwrite a made one.
    for (const auto& extra : build.extraFiles)
        if (made.count(extra))
            throw BuildError(build.file + ": \"" + extra + "\" in \"files\" clashes with a file the build makes");

    WriteBundles(bundles, resources, out, progress);
    std::string list;
    // One path per line in sorted order, such as "lua/lua.bndl" and then "lua/lua_net.bndl".
    // Without scripts the list is empty but still written.
    for (const auto& p : luaBundles) list += p + "\n";
    out.AddBytes("lua/lua_bundles.txt", Bytes(list.begin(), list.end()));

    for (const auto& extra : build.extraFiles) {
        const std::string full = FullPath(sourceRoot, extra);
        // copy_file does not create missing parent folders.
        platform::files::CreateDirectories(fs::path(out.PathOf(extra)).parent_path().string());
        std::error_code ec;
        fs::copy_file(full, out.PathOf(extra), fs::copy_options::overwrite_existing, ec);
        if (ec) throw BuildError("Cannot open file '" + full + "': " + ec.message());
        uint64_t size = 0;
        const platform::Hash128 hash = platform::Hash128::OfFile(out.PathOf(extra), &size);
        out.Add(extra, hash, size);
    }

    // The packaged file list: every file beside it, with its MD5 and size.
    std::string index;
    // A line is path, hash and size with bars between, ending for instance in "|2048". The list is
    // built before it is staged itself, so it has no line of its own.
    for (const auto& [path, file] : out.Files()) index += path + "|" + file.hash.ToHex() + "|" + std::to_string(file.size) + "\n";
    out.AddBytes("files2.txt", Bytes(index.begin(), index.end()));
}

// The Android branch reads the staged files and leaves them in place. The other kinds move them
// out, so such a package can be written only once from the same staging folder.
void WritePackage(const StagedPackage& files, PackageKind kind, const std::string& out, Progress& progress) {
    if (kind == PackageKind::Android) {
        std::vector<platform::ZipItem> items;
        uint64_t bytes = 0;
        for (const auto& [path, file] : files.Files()) {
            // True for the archives: bundles, the manifest bundle and the built-in resources. The
            // text lists and other extra files get false.
            bool packed = (path.size() > 5 && path.ends_with(".bndl")) ||
                          path == platform::bundle_format::ManifestBundle || path == platform::kBuiltinResourcesArchive;
            platform::ZipItem item{"assets/" + path, {}, packed, files.PathOf(path)};
            item.fileSize = file.size;
            items.push_back(std::move(item));
            bytes += file.size;
        }
        progress.Begin("packing", items.size(), bytes, "files");
        platform::WriteDeterministicZipFile(items, out, [&](uint64_t n, bool done) { progress.Advance(n, done); });
        return;
    }
    // With `out` as "game", "ui/shop.bndl" lands in "game/AppAssets/ui/shop.bndl" on desktop and
    // in "game/Raw/ui/shop.bndl" on iOS.
    std::string folder = out + (kind == PackageKind::IOS ? "/Raw/" : "/AppAssets/");
    for (const auto& [path, file] : files.Files()) MoveInto(files.PathOf(path), folder + path);
}
// Works straight from the source tree and needs no staged package; the scripts are copied without
// a compile check.
void WriteLooseScripts(const BuildFile& build, const std::string& sourceRoot, const std::string& out) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(sourceRoot) / build.luaFolder;
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".lua") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    for (const auto& script : scripts) {
        // Keeps subfolders and letter case, unlike the Lua bundle paths, which are flattened and
        // lowered.
        std::string relative = fs::relative(script, root).generic_string();
        Bytes bytes = platform::files::ReadBytes(script.generic_string());
        platform::files::WriteBytes(out + "/Velmor/Lua/" + relative, bytes);
        platform::files::WriteBytes(out + "/AppAssets/lua/" + relative, bytes);
    }
}

} // namespace velmor::bundletool
