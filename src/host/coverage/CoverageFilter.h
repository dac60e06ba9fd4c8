#pragma once
// Which chunks line coverage counts, and under which source path.
//
// By default the game's own files: chunks named after a file ("@path") that lie below one of
// the source roots (the working directory, the entry script's folder), and relative names
// that come from bundles (mapped below the first root). The host's runtime scripts, and
// modules from elsewhere (busted, luassert, system libraries), are left out. Include
// patterns replace the default rule; exclude patterns then remove files. Patterns are
// shell globs (`*` also crosses `/`) matched against the absolute path and the path below
// the first root.
#include <optional>
#include <string>
#include <vector>

namespace velmor::coverage {

class CoverageFilter {
public:
    CoverageFilter(std::vector<std::string> roots, std::vector<std::string> include, std::vector<std::string> exclude);
    // The source path the chunk's lines are reported under, or nullopt when it is not counted.
    std::optional<std::string> SourcePath(const char* chunkName) const;

private:
    bool Matches(const std::vector<std::string>& patterns, const std::string& path) const;
    std::string BelowFirstRoot(const std::string& path) const;

    std::vector<std::string> m_Roots; // absolute, each ending in '/'
    std::vector<std::string> m_Include, m_Exclude;
};

} // namespace velmor::coverage
