#pragma once
// The fenced Lua blocks of a Markdown file, with the marker that may stand on the line just
// before a block:
//   <!-- example: fixture NAME [ARGUMENT] -->   run it with that fixture (DocFixtures.h)
//   <!-- example: not run (REASON) -->         leave it out (rare: say why)
#include <string>
#include <vector>

namespace velmor::test {

struct DocBlock {
    std::string file; // relative to the source tree: "docs/guide.md"
    int line = 0;     // of the opening fence
    std::string code;
    std::string fixture, argument; // empty: the plain application
    std::string notRun;            // the reason, for a block left out
    std::string Name() const { return file + ":" + std::to_string(line); }
};

// Throws std::runtime_error naming the line of an unclosed block or an unknown marker.
std::vector<DocBlock> LuaBlocks(const std::string& file, const std::string& text);

} // namespace velmor::test
