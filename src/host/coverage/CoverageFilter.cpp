/*
 * Turns a Lua chunk's name into the source path its lines are reported under, or into nothing when
 * the chunk is not counted. The constructor fixes the roots once, as absolute prefixes. SourcePath
 * resolves a name against them, takes its default answer from where the file lies, and then lets
 * the include and exclude patterns overrule it through Matches.
 */
#include "host/coverage/CoverageFilter.h"

#include <fnmatch.h>

#include <filesystem>

#include "platform/lua/CodeLines.h"

namespace velmor::coverage {

CoverageFilter::CoverageFilter(std::vector<std::string> roots, std::vector<std::string> include,
                               std::vector<std::string> exclude)
    : m_Include(std::move(include)), m_Exclude(std::move(exclude)) {
    for (const auto& root : roots) {
        if (root.empty()) continue;
        std::string abs = std::filesystem::weakly_canonical(std::filesystem::absolute(root)).generic_string();
        // The slash keeps a root from matching its neighbours: /game/ does not begin /game2/a.lua,
        // which /game would.
        if (abs.back() != '/') abs += '/';
        m_Roots.push_back(std::move(abs));
    }
    // BelowFirstRoot and SourcePath call front(), so there must be at least one root.
    if (m_Roots.empty()) m_Roots.push_back(std::filesystem::current_path().generic_string() + "/");
}

std::string CoverageFilter::BelowFirstRoot(const std::string& path) const {
    return path.starts_with(m_Roots.front()) ? path.substr(m_Roots.front().size()) : path;
}

bool CoverageFilter::Matches(const std::vector<std::string>& patterns, const std::string& path) const {
    const std::string relative = BelowFirstRoot(path);
    for (const auto& p : patterns)
        if (fnmatch(p.c_str(), path.c_str(), 0) == 0 || fnmatch(p.c_str(), relative.c_str(), 0) == 0) return true;
    return false;
}

std::optional<std::string> CoverageFilter::SourcePath(const char* chunkName) const {
    const std::string name = chunkName ? chunkName : "";
    if (platform::lua::IsRuntimeChunkName(chunkName)) return std::nullopt;
    std::filesystem::path file(name.substr(1));
    bool own = false;
    std::string path;
    std::error_code ec;
    if (file.is_absolute()) {
        path = std::filesystem::weakly_canonical(file, ec).generic_string();
        if (ec) path = file.generic_string();
        for (const auto& root : m_Roots) own = own || path.starts_with(root);
    } else {
        // A relative name: a file below the working directory, or a bundle's entry named
        // after its place in the source tree.
        path = std::filesystem::weakly_canonical(std::filesystem::path(m_Roots.front()) / file, ec).generic_string();
        if (ec) path = m_Roots.front() + file.generic_string();
        own = true;
    }
    // The include patterns replace the root test in both directions: a file outside the roots can
    // come in, and one inside them drops out when no pattern fits.
    if (!m_Include.empty()) own = Matches(m_Include, path);
    if (!own || Matches(m_Exclude, path)) return std::nullopt;
    return path;
}

} // namespace velmor::coverage
