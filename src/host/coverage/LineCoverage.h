#pragma once
// Line coverage of the game's Lua: how often each line ran and each function was called, per
// source file, for an LCOV tracefile (LcovWriter.h).
//
// Counted chunks get counters written into their source as they load (StatementCounters.h),
// so the JIT compiler keeps running. A line's count is the most any statement starting on it
// ran, a loop's header each iteration (a loop on one line counts each iteration; `a() b()`
// counts once per pass). The lines reported are those where a statement (or an elseif)
// starts, so a line that cannot run (`else`, `end`, a comment) is never reported as missed.
// Each function's calls come from a counter at the start of its body. Chunks loaded before
// Attach are not counted.
//
// A rewritten chunk that does not compile is rewritten again without counting elseifs (they
// nest), then with counters that reach their table without an upvalue (a function already at
// LuaJIT's 60 upvalues, a main chunk at 200 locals). A counted chunk that cannot be rewritten
// (bytecode) is counted by the state's shared line hook
// (platform/lua/HookHub.h) instead, its lines read from its compiled functions: from then on
// the compiler is off for the whole state, as with any hook.
//
// The counters are read when coverage detaches or the state closes; Files() is complete
// after that, and stays valid after the state is gone.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/coverage/CoverageFilter.h"
#include "host/coverage/StatementCounters.h"
#include "platform/lua/ChunkRewriter.h"
#include "platform/lua/HookHub.h"

namespace velmor::platform::lua {
class StateCore;
}

namespace velmor::coverage {

struct FunctionCount {
    int line = 0;     // where it is defined
    int lastLine = 0;
    uint64_t calls = 0;
};

struct FileCoverage {
    std::string path;                 // the source path
    // By line number: the times each line ran, and whether it holds code (a line that ran
    // does). Lines with neither are not reported.
    std::vector<uint64_t> hits;
    std::vector<bool> code;
    std::vector<FunctionCount> functions; // by line; the main chunk is not one
};

class LineCoverage : public platform::lua::HookUser, public platform::lua::ChunkRewriter {
public:
    explicit LineCoverage(CoverageFilter filter);
    ~LineCoverage();
    LineCoverage(const LineCoverage&) = delete;
    LineCoverage& operator=(const LineCoverage&) = delete;

    // Counts the chunks the state loads from now on.
    void Attach(const std::shared_ptr<platform::lua::StateCore>& core);
    // Stops counting and reads the counters (also when the state has closed meanwhile).
    void Detach();
    // The counted files, by path.
    std::vector<const FileCoverage*> Files() const;
    // Whether a chunk fell back to the line hook.
    bool Hooked() const { return m_Hooked; }

    bool Wants(const char* chunkName) override { return SourcePath(chunkName).has_value(); }
    std::optional<std::string> Rewrite(lua_State* L, std::string_view source, const char* chunkName) override;
    std::optional<std::string> Rejected(lua_State* L, std::string_view source, const char* chunkName) override;
    void Closing(lua_State* L) override;
    void OnLine(lua_State* L, lua_Debug* ar, bool entered) override;

private:
    // One load of a rewritten chunk: its counter table and what each counter counts.
    struct CountedLoad {
        FileCoverage* file;
        int id;    // the key of its counter table
        int table; // registry reference
        CounterReach reach;
        CounterPlan plan;
    };
    struct Chunk {
        FileCoverage* file = nullptr; // null: not counted by the hook
        bool structured = false;
    };
    FileCoverage& FileAt(const std::string& path);
    const std::optional<std::string>& SourcePath(const char* chunkName);
    void ReadCounters(lua_State* L);
    void CountByHook(lua_State* L);
    Chunk& ChunkOf(lua_State* L, lua_Debug* ar);
    void ReadStructure(lua_State* L, lua_Debug* ar, FileCoverage& file);

    CoverageFilter m_Filter;
    std::unordered_map<std::string, std::optional<std::string>> m_Paths; // the filter's answers by chunk name
    std::weak_ptr<platform::lua::StateCore> m_Core;
    std::map<std::string, FileCoverage> m_Files;
    std::vector<CountedLoad> m_Loads;
    int m_NextLoad = 1;
    std::unordered_set<std::string> m_Rewritten; // chunk names the counters count (the hook leaves them)
    bool m_Hooked = false;
    std::unordered_map<const char*, Chunk> m_Chunks; // by source text (interned: stable while the chunk lives)
    const char* m_LastSource = nullptr;
    Chunk* m_LastChunk = nullptr;
};

} // namespace velmor::coverage
