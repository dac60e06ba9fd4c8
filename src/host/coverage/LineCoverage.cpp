#include "host/coverage/LineCoverage.h"

#include <algorithm>

#include "platform/lua/CodeLines.h"
#include "platform/lua/StateCore.h"

namespace velmor::coverage {


LineCoverage::LineCoverage(CoverageFilter filter) : m_Filter(std::move(filter)) {}

LineCoverage::~LineCoverage() { Detach(); }

void LineCoverage::Attach(const std::shared_ptr<platform::lua::StateCore>& core) {
    m_Core = core;
    platform::lua::HooksOf(core->L).Add(*this, LUA_MASKLINE);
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
    lua_getinfo(L, "f", ar);
    const auto functions = platform::lua::ListCodeLines(L, -1);
    lua_pop(L, 1);
    for (const auto& fn : functions) {
        for (int line : fn.lines) {
            if (line <= 0) continue;
            if (size_t(line) >= file.code.size()) file.code.resize(line + 1);
            file.code[line] = true;
        }
        const bool known = std::any_of(file.functions.begin(), file.functions.end(),
                                       [&](const FunctionCount& f) { return f.line == fn.line; });
        if (fn.line > 0 && !known) file.functions.push_back({fn.line, fn.lastLine, 0});
    }
    std::sort(file.functions.begin(), file.functions.end(),
              [](const FunctionCount& a, const FunctionCount& b) { return a.line < b.line; });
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
