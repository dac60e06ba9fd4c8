#include "host/coverage/LineCoverage.h"

#include <algorithm>

#include "platform/lua/StateCore.h"

namespace velmor::coverage {

namespace {
// Lists the functions of a compiled chunk, nested ones included: {linedefined,
// lastlinedefined, {line of each instruction}} each.
constexpr const char* kStructure = R"lua(
local util = require("jit.util")
return function(root)
  local out = {}
  local function walk(f)
    local info = util.funcinfo(f)
    local lines = {}
    for pc = 1, info.bytecodes - 1 do lines[#lines + 1] = util.funcinfo(f, pc).currentline end
    out[#out + 1] = { info.linedefined, info.lastlinedefined, lines }
    for i = 1, info.gcconsts do
      local k = util.funck(f, -i)
      if type(k) == "proto" then walk(k) end
    end
  end
  walk(root)
  return out
end
)lua";
} // namespace

LineCoverage::LineCoverage(CoverageFilter filter) : m_Filter(std::move(filter)) {}

LineCoverage::~LineCoverage() { Detach(); }

void LineCoverage::Attach(const std::shared_ptr<platform::lua::StateCore>& core) {
    m_Core = core;
    lua_State* L = core->L;
    if (luaL_loadstring(L, kStructure) == 0 && lua_pcall(L, 0, 1, 0) == 0) m_Structure = luaL_ref(L, LUA_REGISTRYINDEX);
    else lua_pop(L, 1); // no jit.util: only the lines that ran are known
    platform::lua::HooksOf(L).Add(*this, LUA_MASKLINE);
}

void LineCoverage::Detach() {
    auto core = m_Core.lock();
    m_Core.reset();
    if (!core || !core->L) return; // the hub closed with the state
    platform::lua::HooksOf(core->L).Remove(*this);
}

std::vector<const FileCoverage*> LineCoverage::Files() const {
    std::vector<const FileCoverage*> files;
    for (const auto& [path, file] : m_Files) files.push_back(&file);
    return files;
}

LineCoverage::Chunk& LineCoverage::ChunkOf(lua_State* L, lua_Debug* ar) {
    auto [it, added] = m_Chunks.try_emplace(ar->source);
    if (added) {
        if (auto path = m_Filter.SourcePath(ar->source)) {
            auto& file = m_Files[*path];
            file.path = *path;
            it->second.file = &file;
        }
        // The running function keeps its chunk name alive, so the text pointer stays its own.
        lua_getinfo(L, "f", ar);
        luaL_ref(L, LUA_REGISTRYINDEX);
    }
    m_LastSource = ar->source;
    m_LastChunk = &it->second;
    return it->second;
}

void LineCoverage::ReadStructure(lua_State* L, lua_Debug* ar, FileCoverage& file) {
    if (m_Structure == LUA_NOREF) return;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_Structure);
    lua_getinfo(L, "f", ar);
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1)) {
        const int count = int(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            lua_rawgeti(L, -1, 1);
            lua_rawgeti(L, -2, 2);
            const int first = int(lua_tointeger(L, -2)), last = int(lua_tointeger(L, -1));
            lua_pop(L, 2);
            lua_rawgeti(L, -1, 3);
            const int n = int(lua_objlen(L, -1));
            for (int k = 1; k <= n; ++k) {
                lua_rawgeti(L, -1, k);
                if (const int at = int(lua_tointeger(L, -1)); at > 0) {
                    if (size_t(at) >= file.code.size()) file.code.resize(at + 1);
                    file.code[at] = true;
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 2);
            const bool known = std::any_of(file.functions.begin(), file.functions.end(),
                                           [&](const FunctionCount& f) { return f.line == first; });
            if (first > 0 && !known) file.functions.push_back({first, last, 0});
        }
        std::sort(file.functions.begin(), file.functions.end(),
                  [](const FunctionCount& a, const FunctionCount& b) { return a.line < b.line; });
    }
    lua_settop(L, top);
}

void LineCoverage::OnLine(lua_State* L, lua_Debug* ar, bool entered) {
    Chunk& chunk = ar->source == m_LastSource ? *m_LastChunk : ChunkOf(L, ar);
    FileCoverage* file = chunk.file;
    if (!file || ar->currentline <= 0) return;
    if (!chunk.structured) {
        chunk.structured = true;
        ReadStructure(L, ar, *file);
    }
    const size_t line = size_t(ar->currentline);
    if (line >= file->hits.size()) [[unlikely]]
        file->hits.resize(line + 64);
    ++file->hits[line];
    if (entered && ar->linedefined > 0) {
        auto& fns = file->functions;
        auto it = std::lower_bound(fns.begin(), fns.end(), ar->linedefined,
                                   [](const FunctionCount& f, int defined) { return f.line < defined; });
        if (it == fns.end() || it->line != ar->linedefined) it = fns.insert(it, {ar->linedefined, ar->lastlinedefined, 0});
        ++it->calls;
    }
}

} // namespace velmor::coverage
