/*
 * Keeps the breakpoints of each source file and decides whether a counted hit should stop. Set
 * compiles the file to learn which lines hold code, moves each request onto one of them and swaps
 * in the new list; For then hands out that list for changing in place, hit counts included.
 */
#include "host/debug/Breakpoints.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/lua/CodeLines.h"

namespace velmor::debug {

namespace {
std::string ReadText(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[16384];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
        std::fclose(f);
    }
    return text;
}
} // namespace

// Drops the spaces, then splits the text at the first character that is not an operator sign: "%
// 4" becomes "%" and 4, which holds at hits 4, 8 and 12. An operator without a number compares
// with 0.
bool Breakpoint::HitConditionHolds() const {
    if (hitCondition.empty()) return true;
    std::string c;
    for (char ch : hitCondition)
        if (ch != ' ') c += ch;
    const size_t digits = c.find_first_not_of("=<>%");
    const std::string op = c.substr(0, digits);
    const uint64_t n = digits == std::string::npos ? 0 : std::strtoull(c.c_str() + digits, nullptr, 10);
    if (op == ">") return hits > n;
    if (op == ">=") return hits >= n;
    if (op == "<") return hits < n;
    if (op == "<=") return hits <= n;
    if (op == "%") return n > 0 && hits % n == 0;
    return hits == n; // "N", "==N"
}

nlohmann::json BreakpointTable::Set(lua_State* L, const std::string& path, const nlohmann::json& requested) {
    ++m_Version;
    std::set<int> code;
    const std::string text = ReadText(path);
    for (const auto& fn : platform::lua::ListCodeLines(L, text, "@" + path))
        for (int line : fn.lines)
            if (line > 0) code.insert(line);
    FileBreakpoints& file = m_Files[path];
    FileBreakpoints kept;
    nlohmann::json out = nlohmann::json::array();
    for (const auto& want : requested) {
        const int line = want.value("line", 0);
        auto at = code.lower_bound(line);
        nlohmann::json reply{{"line", line}};
        if (at == code.end()) {
            reply["id"] = m_NextId++;
            reply["verified"] = false;
            reply["message"] = text.empty() ? "no such file, or it is empty" : "no code at or after this line";
            out.push_back(reply);
            continue;
        }
        // A breakpoint already there keeps its id and hit count.
        Breakpoint bp = file.count(*at) ? file[*at] : Breakpoint{m_NextId++, {}, {}, {}, 0};
        // Requests that land on the same line share one id, and the last one's condition, hit
        // condition and message win.
        if (kept.count(*at)) bp = kept[*at];
        bp.condition = want.value("condition", "");
        bp.hitCondition = want.value("hitCondition", "");
        bp.logMessage = want.value("logMessage", "");
        kept[*at] = bp;
        reply["id"] = bp.id;
        reply["verified"] = true;
        reply["line"] = *at;
        out.push_back(reply);
    }
    // The lookup above made an entry even for a new path; without this, Empty() would be false for
    // a table that holds no breakpoint.
    if (kept.empty()) m_Files.erase(path);
    else file = std::move(kept);
    return out;
}

FileBreakpoints* BreakpointTable::For(const std::string& path) {
    auto it = m_Files.find(path);
    return it == m_Files.end() ? nullptr : &it->second;
}

} // namespace velmor::debug
