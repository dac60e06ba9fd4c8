#pragma once
// Where a chunk's code is, for the client: chunks named after a file ("@path") map to the
// file in the game's source tree (a relative name, as bundles carry, is looked for below
// each source root in turn); other code gets a sourceReference whose text the client asks
// for with a `source` request.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmor::debug {

class SourceMap {
public:
    explicit SourceMap(std::vector<std::string> roots);
    // The absolute path of a chunk's file, or empty when it has none on disk.
    const std::string& PathOf(const char* chunkName);
    // A DAP Source object for the chunk; `text` is what a sourceReference shows when it has no
    // file (the chunk's own source text when it was loaded from a string).
    nlohmann::json SourceOf(const char* chunkName, const std::string& text);
    // The text behind a sourceReference, or nullopt.
    std::optional<std::string> TextOf(int reference) const;
    // A client's path in the form PathOf gives.
    static std::string Normalise(const std::string& path);

private:
    std::vector<std::string> m_Roots;
    std::unordered_map<std::string, std::string> m_Paths; // chunk name -> path ("" when none)
    std::map<std::string, int> m_References;              // chunk name -> reference
    std::vector<std::string> m_Texts;                     // reference - 1 -> text
};

} // namespace velmor::debug
