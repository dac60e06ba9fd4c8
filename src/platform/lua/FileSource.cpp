/*
 * Turns a file or module name into a script's bytes plus a chunk name that tells where it was
 * found. ReadFile and FindModule first bring the name to one slash form, then the mode picks a
 * single route: registered bundles, or the disk patterns in order. Neither route falls back to the
 * other here, and a miss comes back as nullopt.
 */
#include "platform/lua/FileSource.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/engine/TextCase.h"

namespace velmor::platform::lua {

namespace {
std::optional<std::string> ReadDiskFile(const std::string& path) {
    std::error_code ec;
    // Turns away directories, which fopen can open on some platforms; with the error code, a
    // failed check reads as a miss instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    // Plain reads, not a stream: a game loads hundreds of scripts, and the first stream of a
    // run would also set up the C++ locales.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char block[16384];
    // Appends only the n bytes read, so a short last block adds no stale data; an empty file gives
    // an empty string, not nullopt.
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    std::fclose(f);
    return text;
}
} // namespace

std::string FileSource::AddSearchPath(const std::string& folder) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '/';
    pattern += "?.lua";
    // A repeated folder keeps its first place in the search order.
    if (std::find(m_Patterns.begin(), m_Patterns.end(), pattern) == m_Patterns.end()) m_Patterns.push_back(pattern);
    return pattern;
}

void FileSource::AddBundle(const std::string& key, std::shared_ptr<const ScriptBundle> bundle) {
    m_Bundles[key] = std::move(bundle);
}

const ScriptBundle* FileSource::FindBundle(std::string_view key) const {
    auto it = m_Bundles.find(std::string(key));
    // The pointer is borrowed from the map: replacing the bundle under this key may destroy it.
    return it == m_Bundles.end() ? nullptr : it->second.get();
}

std::string FileSource::NormaliseFileName(std::string_view fileName) {
    std::string path(fileName);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.ends_with(".lua")) path += ".lua";
    return path;
}

std::string FileSource::BundleKeyFor(std::string_view filePath) {
    size_t slash = filePath.rfind('/');
    if (slash == std::string_view::npos) return "lua";
    std::string folder(filePath.substr(0, slash));
    std::replace(folder.begin(), folder.end(), '/', '_');
    return ToLower("lua_" + folder);
}

std::string FileSource::EntryNameFor(std::string_view filePath) {
    size_t slash = filePath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? filePath : filePath.substr(slash + 1);
    return std::string(name) + ".bytes";
}

std::optional<ScriptFile> FileSource::ReadFile(std::string_view fileName) const {
    std::string path = NormaliseFileName(fileName);
    if (m_BundleMode) return ReadFromBundles(path);
    return ReadFromFolders(path, fileName);
}

std::optional<ScriptFile> FileSource::FindModule(std::string_view module) const {
    std::string path(module);
    // Dots must go before the extension is added, or ".lua" would turn into "/lua".
    std::replace(path.begin(), path.end(), '.', '/');
    path = NormaliseFileName(path);
    if (m_BundleMode) return ReadFromBundles(path);
    return ReadFromFolders(path, {});
}

std::optional<ScriptFile> FileSource::ReadFromBundles(const std::string& filePath) const {
    const ScriptBundle* bundle = FindBundle(BundleKeyFor(filePath));
    if (!bundle) return std::nullopt;
    std::string entry = EntryNameFor(filePath);
    auto bytes = bundle->Read(entry);
    // The exact spelling wins; lower case is tried only after it misses.
    if (!bytes) bytes = bundle->Read(ToLower(entry));
    if (!bytes) return std::nullopt;
    return ScriptFile{std::move(*bytes), "@" + filePath};
}

std::optional<ScriptFile> FileSource::ReadFromFolders(const std::string& filePath, std::string_view asGiven) const {
    // Relies on both callers having normalised the path: a name shorter than four characters would
    // make the length wrap.
    std::string stem = filePath.substr(0, filePath.size() - 4); // without ".lua"
    for (const std::string& pattern : m_Patterns) {
        std::string candidate = pattern;
        // Resumes after the inserted text, so a '?' inside the stem is not replaced again and
        // again. With "scripts/?.lua" and stem "net/Network", the match is at 8 and the search
        // goes on from 19.
        for (size_t q = candidate.find('?'); q != std::string::npos; q = candidate.find('?', q + stem.size()))
            candidate.replace(q, 1, stem);
        if (auto bytes = ReadDiskFile(candidate)) return ScriptFile{std::move(*bytes), "@" + candidate};
    }
    // Uses the caller's spelling, so no extension is added here: "Main" is tried as "Main".
    std::string direct(asGiven);
    if (!direct.empty())
        if (auto bytes = ReadDiskFile(direct)) return ScriptFile{std::move(*bytes), "@" + direct};
    return std::nullopt;
}

} // namespace velmor::platform::lua
