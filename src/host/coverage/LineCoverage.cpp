/*
 * Collects how often the lines and functions of Lua chunks ran, through a rewriter that plants
 * counters in chunks as they load, with a line hook as the fallback. Rewrite makes a counter table
 * per load and remembers it in m_Loads; Rejected retries that load or hands it to the hook.
 * ReadCounters later folds the tables into m_Files, called from Detach or Closing while the state
 * is still open. OnLine writes to the same m_Files directly, and m_Rewritten keeps the hook from
 * counting chunks that have counters.
 */
#include "host/coverage/LineCoverage.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/lua/CodeLines.h"
#include "platform/lua/StateCore.h"

namespace velmor::coverage {

LineCoverage::LineCoverage(CoverageFilter filter) : m_Filter(std::move(filter)) {}

// Detaches so that the state does not keep a pointer to a destroyed rewriter or hook user.
LineCoverage::~LineCoverage() { Detach(); }

void LineCoverage::Attach(const std::shared_ptr<platform::lua::StateCore>& core) {
    m_Core = core;
    platform::lua::SetChunkRewriter(*core, this);
}

void LineCoverage::Detach() {
    auto core = m_Core.lock();
    m_Core.reset();
    if (!core || !core->L) return; // read when the state closed
    ReadCounters(core->L);
    // Another rewriter may have been installed since Attach; that one stays.
    if (core->rewriter == this) platform::lua::SetChunkRewriter(*core, nullptr);
    if (m_Hooked) platform::lua::HooksOf(core->L).Remove(*this);
}

std::vector<const FileCoverage*> LineCoverage::Files() const {
    std::vector<const FileCoverage*> files;
    for (const auto& [path, file] : m_Files) files.push_back(&file);
    return files;
}

const std::optional<std::string>& LineCoverage::SourcePath(const char* chunkName) {
    // try_emplace keeps a refusal too, so the filter, which touches the file system, runs once per
    // chunk name.
    auto [it, added] = m_Paths.try_emplace(chunkName);
    if (added) it->second = m_Filter.SourcePath(chunkName);
    return it->second;
}

FileCoverage& LineCoverage::FileAt(const std::string& path) {
    auto& file = m_Files[path];
    file.path = path;
    return file;
}

namespace {
// The file's function defined on `line`, added in line order when new.
FunctionCount& FunctionAt(FileCoverage& file, int line, int lastLine) {
    auto& fns = file.functions;
    auto it = std::lower_bound(fns.begin(), fns.end(), line, [](const FunctionCount& f, int l) { return f.line < l; });
    if (it == fns.end() || it->line != line) it = fns.insert(it, {line, lastLine, 0});
    return *it;
}

void MarkCode(FileCoverage& file, int line) {
    if (size_t(line) >= file.code.size()) file.code.resize(line + 1);
    file.code[line] = true;
}

// The expression of a load's counter table (see PushCounterTables).
std::string TableOf(int id) { return fmt::format("(\"\").{}[{}]", kCounterTable, id); }

// Pushes the table the chunks' prelude `("").__velmor_cov` reaches (the string functions'
// table, through the strings' metatable: no global, so a chunk run in an environment of its
// own finds it too), made on first use; false (nothing pushed) when strings have no such table.
bool PushCounterTables(lua_State* L) {
    lua_pushliteral(L, "");
    if (!lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, "__index");
    lua_remove(L, -2);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    const std::string key(kCounterTable);
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, key.data(), key.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    return true;
}
} // namespace

std::optional<std::string> LineCoverage::Rewrite(lua_State* L, std::string_view source, const char* chunkName) {
    const auto& path = SourcePath(chunkName);
    if (!path) return std::nullopt;
    const bool bytecode = !source.empty() && source[0] == LUA_SIGNATURE[0];
    // The text is built with m_NextLoad before that number is taken. It advances further down,
    // once the load is certain, so a chunk left alone uses up no number.
    auto plan = bytecode ? std::nullopt : InsertCounters(source, TableOf(m_NextLoad));
    if (plan && plan->slotLines.empty()) return std::nullopt; // nothing runs there
    if (!plan || !PushCounterTables(L)) {
        CountByHook(L);
        return std::nullopt;
    }
    // Counters start at 0 because the inserted `t[i]=t[i]+1` would fail on nil.
    lua_createtable(L, int(plan->slotLines.size()), 0);
    for (int i = 1; i <= int(plan->slotLines.size()); ++i) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, i);
    }
    const int id = m_NextLoad++;
    // The table is held twice: under its id, where the chunk's text looks it up, and in the
    // registry, where ReadCounters finds it again.
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, id);
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    std::string text = std::move(plan->text);
    // std::map does not move its elements, so the pointer to the file holds while more files are
    // added.
    m_Loads.push_back({&FileAt(*path), id, table, CounterReach::Upvalue, std::move(*plan)});
    m_Rewritten.insert(chunkName);
    return text;
}

std::optional<std::string> LineCoverage::Rejected(lua_State* L, std::string_view source, const char* chunkName) {
    // Again without counting elseifs (nested too deep), then with each counter reaching its
    // table by itself (a function at 60 upvalues, a main chunk at 200 locals): fewer counters
    // each time, so the table fits.
    CountedLoad& load = m_Loads.back();
    using enum CounterReach;
    std::optional<CounterPlan> plan;
    // One step per rejection. The plan made here has countsElseif false, so a second rejection
    // goes on to InEachStatement, and a third finds neither condition true and ends at the hook.
    if (load.plan.countsElseif && load.reach == Upvalue) plan = InsertCounters(source, TableOf(load.id), Upvalue, false);
    if (!plan && load.reach == Upvalue) {
        load.reach = InEachStatement;
        plan = InsertCounters(source, TableOf(load.id), InEachStatement, false);
    }
    if (plan) {
        std::string text = std::move(plan->text);
        load.plan = std::move(*plan);
        return text;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, load.table);
    m_Loads.pop_back();
    m_Rewritten.erase(chunkName);
    CountByHook(L);
    return std::nullopt;
}

void LineCoverage::Closing(lua_State* L) { ReadCounters(L); }

void LineCoverage::ReadCounters(lua_State* L) {
    for (const CountedLoad& load : m_Loads) {
        FileCoverage& file = *load.file;
        const auto& slotLines = load.plan.slotLines;
        lua_rawgeti(L, LUA_REGISTRYINDEX, load.table);
        // Slots count from 1 as Lua tables do, so slot i + 1 belongs to slotLines[i] and counts[0]
        // stays unused.
        std::vector<uint64_t> counts(slotLines.size() + 1);
        for (size_t i = 1; i < counts.size(); ++i) {
            lua_rawgeti(L, -1, int(i));
            counts[i] = uint64_t(std::max<lua_Number>(0, lua_tonumber(L, -1)));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        luaL_unref(L, LUA_REGISTRYINDEX, load.table);
        // A line counts the most any of its statements ran, once per load.
        std::map<int, uint64_t> lines;
        for (size_t i = 0; i < slotLines.size(); ++i)
            if (slotLines[i] > 0) lines[slotLines[i]] = std::max(lines[slotLines[i]], counts[i + 1]);
        for (const auto& [line, count] : lines) {
            MarkCode(file, line);
            if (size_t(line) >= file.hits.size()) file.hits.resize(line + 1);
            file.hits[line] += count;
        }
        for (const CountedFunction& fn : load.plan.functions) FunctionAt(file, fn.line, fn.lastLine).calls += counts[fn.slot];
    }
    // Cleared so that a second reading adds nothing.
    m_Loads.clear();
}

void LineCoverage::CountByHook(lua_State* L) {
    if (m_Hooked) return;
    m_Hooked = true;
    platform::lua::HooksOf(L).Add(*this, LUA_MASKLINE);
}

LineCoverage::Chunk& LineCoverage::ChunkOf(lua_State* L, lua_Debug* ar) {
    auto [it, added] = m_Chunks.try_emplace(ar->source);
    if (added) {
        if (auto path = m_Rewritten.count(ar->source) ? std::nullopt : SourcePath(ar->source))
            it->second.file = &FileAt(*path);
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
        for (int line : fn.lines)
            if (line > 0) MarkCode(file, line);
        if (fn.line > 0) FunctionAt(file, fn.line, fn.lastLine);
    }
}

void LineCoverage::OnLine(lua_State* L, lua_Debug* ar, bool entered) {
    // A run of events from one source skips the map lookup. An unordered_map does not move its
    // elements, so the kept pointer holds while chunks are added.
    Chunk& chunk = ar->source == m_LastSource ? *m_LastChunk : ChunkOf(L, ar);
    FileCoverage* file = chunk.file;
    if (!file || ar->currentline <= 0) return;
    if (!chunk.structured) {
        chunk.structured = true;
        ReadStructure(L, ar, *file);
    }
    const size_t line = size_t(ar->currentline);
    // Grows 64 entries past the line to resize less often. The extra zeros are not reported unless
    // their lines are marked as code.
    if (line >= file->hits.size()) [[unlikely]]
        file->hits.resize(line + 64);
    ++file->hits[line];
    // linedefined is 0 for a main chunk, which is not listed as a function.
    if (entered && ar->linedefined > 0) ++FunctionAt(*file, ar->linedefined, ar->lastlinedefined).calls;
}

} // namespace velmor::coverage
