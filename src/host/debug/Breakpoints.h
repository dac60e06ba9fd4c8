#pragma once
// The client's line breakpoints, per source file: each verified against the lines of the
// file that hold code (a breakpoint on a blank line or a comment moves to the next line with
// code), with its condition, hit condition and log message.
//
// Hit conditions: "N" or "==N" stop at the Nth hit only, ">N", ">=N", "<N", "<=N" compare
// the hit count, "%N" stops at every Nth hit.
#include <lua.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace velmor::debug {

struct Breakpoint {
    int id = 0;
    std::string condition, hitCondition, logMessage;
    uint64_t hits = 0;
    // Whether the hit count (already counted) passes the hit condition.
    bool HitConditionHolds() const;
};

using FileBreakpoints = std::map<int, Breakpoint>; // by line

class BreakpointTable {
public:
    // Replaces the breakpoints of `path` with those of a setBreakpoints request; the
    // response's breakpoints. `L` compiles the file (not running it) to find its lines.
    nlohmann::json Set(lua_State* L, const std::string& path, const nlohmann::json& requested);
    // The breakpoints of a path, or null.
    FileBreakpoints* For(const std::string& path);
    bool Empty() const { return m_Files.empty(); }
    // Bumped by every change, so the caches of the line hook know to look again.
    uint64_t Version() const { return m_Version; }

private:
    std::unordered_map<std::string, FileBreakpoints> m_Files;
    int m_NextId = 1;
    uint64_t m_Version = 1;
};

} // namespace velmor::debug
