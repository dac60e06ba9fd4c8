/*
 * Turns the JSON build file into a BuildFile and stops with a BuildError at the first rule an
 * entry breaks. ReadBuildFile parses the text, refuses unknown fields, then walks the optional
 * sections "bundles", "lua", "resources" and "files", with small helpers testing path shapes and
 * required texts. Bundle paths are gathered in a set on the way, and declared dependencies are
 * checked against it at the end, when the whole list is known. Files named one by one are not
 * opened here; folders must exist, because asset folders are expanded at once and the others are
 * walked later by the builder.
 */
#include "BuildFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/io/Files.h"
#include "platform/profile/JsonInput.h"

namespace velmor::bundletool {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool ValidBundlePath(const std::string& p) {
    // The suffix is five characters long, so ".bndl" alone is refused for having no name before
    // it.
    if (p.size() <= 5 || !p.ends_with(".bndl")) return false;
    // ".." is refused anywhere in the text, even inside a name such as "a..b.bndl";
    // ValidSourcePath is less strict.
    if (p.front() == '/' || p.find("..") != std::string::npos || p.find('\\') != std::string::npos) return false;
    // The cast to unsigned char matters: std::isupper is undefined for negative values, which
    // plain char can hold for non-ASCII bytes.
    return std::none_of(p.begin(), p.end(), [](unsigned char c) { return std::isupper(c); });
}

// A path below the source tree: relative, no "..", no backslashes.
bool ValidSourcePath(const std::string& p) {
    // A leading slash must go, because fs::path's "/" operator drops the left side when the right
    // side is absolute, and the result would no longer lie below the source root.
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos) return false;
    // Compares whole path parts, so "a/../b" is refused while "a..b/c" passes.
    for (const auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}

// Reads a required, non-empty text. contains() is false for anything but an object, so an entry
// that is a number or a plain text gets this error too, and j[key] is not reached without the key
// being there.
std::string Str(const json& j, const char* key, const std::string& where, const std::string& file) {
    if (!j.contains(key) || !j[key].is_string() || j[key].get<std::string>().empty())
        throw BuildError(file + ": " + where + " needs a \"" + key + "\" text");
    return j[key].get<std::string>();
}

} // namespace

namespace {
// A misspelt key ("dependecies") would otherwise be dropped without a word.
void RefuseUnknownKeys(const json& entry, std::initializer_list<const char*> known, const std::string& where) {
    // An entry of another type has no keys to test; the Str calls on the same entry report it.
    if (!entry.is_object()) return;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) throw BuildError(where + ": unknown field \"" + it.key() + "\"");
    }
}
} // namespace

BuildFile ReadBuildFile(const std::string& buildFile, const std::string& sourceRoot) {
    BuildFile out;
    out.file = buildFile;
    std::string text;
    try {
        text = platform::files::ReadText(buildFile);
    } catch (const platform::FileError& e) {
        throw BuildError(e.what());
    }
    json root;
    std::string why;
    if (!platform::ParseJsonInput(text, root, why)) throw BuildError(buildFile + ": not valid JSON: " + why);
    if (!root.is_object()) throw BuildError(buildFile + ": must be a JSON object");
    // The sections below are optional, so a misspelt section name would just look like an absent
    // one.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "bundles" && it.key() != "lua" && it.key() != "files" && it.key() != "resources")
            throw BuildError(buildFile + ": unknown field \"" + it.key() + "\"");

    // Serves twice: insert() finds a bundle listed twice, and the last loop looks up declared
    // dependencies in it.
    std::set<std::string> paths;
    auto addPath = [&](const std::string& p, const std::string& where) {
        if (!ValidBundlePath(p))
            throw BuildError(buildFile + ": " + where + ": bundle path \"" + p +
                             "\" must be relative, lower case and end in \".bndl\"");
        if (!paths.insert(p).second) throw BuildError(buildFile + ": bundle \"" + p + "\" is listed twice");
    };

    if (root.contains("bundles")) {
        if (!root["bundles"].is_array()) throw BuildError(buildFile + ": \"bundles\" must be an array");
        for (const auto& b : root["bundles"]) {
            BundleSource bundle;
            bundle.path = Str(b, "path", "a bundle", buildFile);
            addPath(bundle.path, "bundle " + bundle.path);
            std::string where = "bundle " + bundle.path;
            // Runs after the path is read so that the error can name the bundle.
            RefuseUnknownKeys(b, {"path", "assets", "dependencies"}, buildFile + ": " + where);
            if (b.contains("dependencies")) {
                if (!b["dependencies"].is_array()) throw BuildError(buildFile + ": " + where + ": bad \"dependencies\"");
                for (const auto& d : b["dependencies"]) {
                    if (!d.is_string()) throw BuildError(buildFile + ": " + where + ": bad \"dependencies\"");
                    bundle.dependencies.push_back(d.get<std::string>());
                }
            }
            if (!b.contains("assets") || !b["assets"].is_array())
                throw BuildError(buildFile + ": " + where + " needs an \"assets\" array");
            for (const auto& a : b["assets"]) {
                if (a.is_object()) RefuseUnknownKeys(a, {"file", "folder", "kind", "name"}, buildFile + ": " + where + ": an asset");
                std::string kindName = Str(a, "kind", where + ": an asset", buildFile);
                auto kind = platform::ParseAssetKind(kindName);
                // WriteBundles makes the manifest asset itself, so the build file may not list
                // one.
                if (!kind || *kind == platform::AssetKind::Manifest)
                    throw BuildError(buildFile + ": " + where + ": unknown asset kind \"" + kindName + "\"");
                if (a.contains("folder")) {
                    std::string folder = Str(a, "folder", where + ": an asset", buildFile);
                    if (!ValidSourcePath(folder)) throw BuildError(buildFile + ": " + where + ": bad folder \"" + folder + "\"");
                    fs::path full = fs::path(sourceRoot) / folder;
                    if (!fs::is_directory(full)) throw BuildError(full.string() + ": no such folder");
                    std::vector<std::string> found;
                    for (const auto& e : fs::recursive_directory_iterator(full))
                        if (e.is_regular_file()) found.push_back(fs::relative(e.path(), sourceRoot).generic_string());
                    // Directory iteration has no set order; sorting makes the asset order the same
                    // on each run and machine.
                    std::sort(found.begin(), found.end());
                    // "ui/icons/Star.png" becomes the asset "Star". Files in different subfolders
                    // can therefore get the same name, which PlanListedBundles refuses later.
                    for (const auto& f : found) bundle.assets.push_back({fs::path(f).stem().string(), *kind, f});
                } else {
                    std::string file = Str(a, "file", where + ": an asset", buildFile);
                    if (!ValidSourcePath(file)) throw BuildError(buildFile + ": " + where + ": bad file \"" + file + "\"");
                    // Without a "name", the file name minus its extension is used: "ui/Main.json"
                    // gives "Main".
                    std::string name = a.contains("name") ? Str(a, "name", where, buildFile) : fs::path(file).stem().string();
                    bundle.assets.push_back({name, *kind, file});
                }
            }
            out.bundles.push_back(std::move(bundle));
        }
    }
    if (root.contains("lua")) {
        // The type test has to come first, since get<std::string>() throws a JSON exception on any
        // other type.
        if (!root["lua"].is_string() || !ValidSourcePath(root["lua"].get<std::string>()))
            throw BuildError(buildFile + ": \"lua\" must name a folder of the source tree");
        out.luaFolder = root["lua"].get<std::string>();
        if (!fs::is_directory(fs::path(sourceRoot) / out.luaFolder))
            throw BuildError((fs::path(sourceRoot) / out.luaFolder).string() + ": no such folder");
    }
    if (root.contains("resources")) {
        if (!root["resources"].is_string() || !ValidSourcePath(root["resources"].get<std::string>()))
            throw BuildError(buildFile + ": \"resources\" must name a folder of the source tree");
        out.resourcesFolder = root["resources"].get<std::string>();
        if (!fs::is_directory(fs::path(sourceRoot) / out.resourcesFolder))
            throw BuildError((fs::path(sourceRoot) / out.resourcesFolder).string() + ": no such folder");
    }
    if (root.contains("files")) {
        if (!root["files"].is_array()) throw BuildError(buildFile + ": \"files\" must be an array");
        for (const auto& f : root["files"]) {
            // Checks only the form of the path. Whether the file exists shows when BuildPackage
            // copies it.
            if (!f.is_string() || !ValidSourcePath(f.get<std::string>()))
                throw BuildError(buildFile + ": bad entry in \"files\": " + f.dump());
            out.extraFiles.push_back(f.get<std::string>());
        }
    }
    // Done after all bundles are read, so a bundle may depend on one listed further down. The set
    // holds only the bundles listed here, not the Lua bundles the builder adds.
    for (const auto& b : out.bundles)
        for (const auto& d : b.dependencies)
            if (!paths.count(d)) throw BuildError(buildFile + ": bundle " + b.path + " depends on unknown bundle \"" + d + "\"");
    return out;
}

} // namespace velmor::bundletool
