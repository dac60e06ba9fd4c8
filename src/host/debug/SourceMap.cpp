/*
 * Resolves Lua chunk names to files on disk, or to numbered texts held in memory when there is no
 * file. SourceOf asks PathOf first and hands out a reference number only if that yields nothing;
 * TextOf later turns the number back into the text. Both outcomes are remembered by chunk name,
 * and texts are only appended, so a number stays valid for the map's lifetime.
 */
#include "host/debug/SourceMap.h"

#include <filesystem>

namespace velmor::debug {

namespace fs = std::filesystem;

SourceMap::SourceMap(std::vector<std::string> roots) : m_Roots(std::move(roots)) {
    if (m_Roots.empty()) m_Roots.push_back(fs::current_path().generic_string());
}

std::string SourceMap::Normalise(const std::string& path) {
    std::error_code ec;
    auto p = fs::weakly_canonical(fs::absolute(path), ec);
    return ec ? fs::path(path).lexically_normal().generic_string() : p.generic_string();
}

const std::string& SourceMap::PathOf(const char* chunkName) {
    const std::string name = chunkName ? chunkName : "";
    // The empty entry goes in before the search, so a miss is remembered too and the disk is
    // searched once per name. The returned reference survives later insertions because
    // unordered_map never moves its elements.
    auto [it, added] = m_Paths.try_emplace(name);
    if (!added || name.empty() || name[0] != '@') return it->second;
    fs::path file(name.substr(1));
    std::error_code ec;
    if (file.is_absolute()) {
        if (fs::is_regular_file(file, ec)) it->second = Normalise(file.generic_string());
        return it->second;
    }
    for (const auto& root : m_Roots)
        if (fs::is_regular_file(fs::path(root) / file, ec)) {
            it->second = Normalise((fs::path(root) / file).generic_string());
            break;
        }
    return it->second;
}

nlohmann::json SourceMap::SourceOf(const char* chunkName, const std::string& text) {
    const std::string name = chunkName ? chunkName : "?";
    if (const std::string& path = PathOf(chunkName); !path.empty())
        return {{"name", fs::path(path).filename().generic_string()}, {"path", path}};
    // The number is the text count before the append plus one: the first text gets 1 and sits at
    // index 0.
    auto [it, added] = m_References.try_emplace(name, int(m_Texts.size()) + 1);
    if (added) m_Texts.push_back(text);
    std::string shown = name.empty() ? "?" : (name[0] == '@' || name[0] == '=') ? name.substr(1) : "(string)";
    return {{"name", shown}, {"sourceReference", it->second}, {"presentationHint", "deemphasize"}};
}

std::optional<std::string> SourceMap::TextOf(int reference) const {
    if (reference < 1 || size_t(reference) > m_Texts.size()) return std::nullopt;
    return m_Texts[size_t(reference) - 1];
}

} // namespace velmor::debug
