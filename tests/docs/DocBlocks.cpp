/*
 * Scans Markdown text once, line by line, and collects its Lua blocks. LuaBlocks is either inside
 * a block, adding lines to its code, or outside, looking for the next fence, and it hands
 * ReadMarker the line before each fence. Bad markers and unclosed blocks throw with file and line.
 */
#include "docs/DocBlocks.h"

#include <sstream>
#include <stdexcept>

namespace velmor::test {

namespace {

// Reads "<!-- example: ... -->" into the block; false for any other line.
bool ReadMarker(const std::string& line, DocBlock& block, const std::string& where) {
    const std::string open = "<!-- example:", close = "-->";
    if (line.rfind(open, 0) != 0) return false;
    if (line.size() < open.size() + close.size() || line.compare(line.size() - close.size(), close.size(), close) != 0)
        throw std::runtime_error(where + ": an example marker ends with -->");
    std::string inside = line.substr(open.size(), line.size() - open.size() - close.size());
    // For blank contents the search gives npos, and npos + 1 is 0, so all is erased and the marker
    // is refused as unknown.
    inside.erase(inside.find_last_not_of(' ') + 1);
    std::istringstream words(inside);
    std::string kind;
    words >> kind;
    if (kind == "fixture") {
        words >> block.fixture;
        std::getline(words >> std::ws, block.argument);
        if (block.fixture.empty()) throw std::runtime_error(where + ": a fixture marker names its fixture");
    } else if (kind == "not") {
        std::getline(words >> std::ws, block.notRun);
        // For "not run (needs a device)" the rest is "run (needs a device)"; a bare "not run"
        // leaves three characters and is refused for want of a reason.
        if (block.notRun.rfind("run", 0) != 0 || block.notRun.size() < 5)
            throw std::runtime_error(where + ": write <!-- example: not run (why) -->");
    } else {
        throw std::runtime_error(where + ": unknown example marker \"" + kind + "\"");
    }
    return true;
}

} // namespace

std::vector<DocBlock> LuaBlocks(const std::string& file, const std::string& text) {
    std::vector<DocBlock> blocks;
    std::istringstream in(text);
    std::string line, previous;
    int number = 0;
    // Points into the vector, which grows only while this is null, so it never dangles.
    DocBlock* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (open) {
            if (line == "```") open = nullptr;
            else open->code += line + "\n";
        } else if (line == "```lua") {
            DocBlock b;
            b.file = file;
            b.line = number;
            // The result is ignored: after an ordinary line the block keeps its defaults.
            ReadMarker(previous, b, file + ":" + std::to_string(number - 1));
            blocks.push_back(std::move(b));
            open = &blocks.back();
        } else if (line.rfind("<!-- example:", 0) == 0) {
            DocBlock check;
            ReadMarker(line, check, file + ":" + std::to_string(number)); // a bad marker fails even unused
        }
        previous = line;
    }
    if (open) throw std::runtime_error(file + ":" + std::to_string(open->line) + ": the Lua block is not closed");
    return blocks;
}

} // namespace velmor::test
