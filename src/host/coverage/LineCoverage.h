#pragma once
// Line coverage of the game's Lua: how often each line ran (once per pass) and each
// function was called, per source file, for an LCOV tracefile (LcovWriter.h).
//
// A user of the state's shared hook (platform/lua/HookHub.h) while attached. The first time
// a chunk runs, the lines that can hold code are read from its compiled functions (LuaJIT's
// jit.util), nested functions included, so a function never called is reported with its
// lines at 0 and lines without code are not reported at all. Nothing is read from the state
// afterwards: the counts stay valid after the state is closed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/coverage/CoverageFilter.h"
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

class LineCoverage : public platform::lua::HookUser {
public:
    explicit LineCoverage(CoverageFilter filter);
    ~LineCoverage();
    LineCoverage(const LineCoverage&) = delete;
    LineCoverage& operator=(const LineCoverage&) = delete;

    // Starts counting on the state (any of its coroutines).
    void Attach(const std::shared_ptr<platform::lua::StateCore>& core);
    // Stops counting (also when the state has closed meanwhile).
    void Detach();
    // The counted files, by path.
    std::vector<const FileCoverage*> Files() const;

    void OnLine(lua_State* L, lua_Debug* ar, bool entered) override;

private:
    struct Chunk {
        FileCoverage* file = nullptr; // null: not counted
        bool structured = false;
    };
    Chunk& ChunkOf(lua_State* L, lua_Debug* ar);
    void ReadStructure(lua_State* L, lua_Debug* ar, FileCoverage& file);

    CoverageFilter m_Filter;
    std::weak_ptr<platform::lua::StateCore> m_Core;
    std::map<std::string, FileCoverage> m_Files;
    std::unordered_map<const char*, Chunk> m_Chunks; // by source text (interned: stable while the chunk lives)
    const char* m_LastSource = nullptr;
    Chunk* m_LastChunk = nullptr;
};

} // namespace velmor::coverage
