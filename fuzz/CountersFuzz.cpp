// Fuzz entry point for the coverage counters written into Lua source: any text that LuaJIT
// compiles must take its counters in each of their forms, keep its line count, and still
// compile (or fail only on one of LuaJIT's limits). Anything else is a finding.
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/coverage/StatementCounters.h"

namespace {

lua_State* State() {
    static lua_State* L = luaL_newstate(); // lives for the whole run
    return L;
}

bool Compiles(const std::string& text, std::string* error = nullptr) {
    lua_State* L = State();
    const bool ok = luaL_loadbuffer(L, text.data(), text.size(), "=fuzz") == 0;
    if (!ok && error) *error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return ok;
}

[[noreturn]] void Finding(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s:\n%s\n", what, text.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    if (!source.empty() && source[0] == LUA_SIGNATURE[0]) return 0; // bytecode is not rewritten
    if (!Compiles(source)) return 0;
    using velmor::coverage::CounterReach;
    auto counted = [&](CounterReach reach, bool countElseif) {
        auto plan = velmor::coverage::InsertCounters(source, "COUNTERS", reach, countElseif);
        if (!plan) Finding("a chunk that compiles was not read as Lua", source);
        if (std::count(source.begin(), source.end(), '\n') != std::count(plan->text.begin(), plan->text.end(), '\n'))
            Finding("the counters moved lines", source);
        std::string error;
        if (Compiles(plan->text, &error)) return true;
        for (const char* limit : {"upvalues", "local variables", "syntax levels", "too long", "too complex", "too many"})
            if (error.find(limit) != std::string::npos) return false;
        Finding(("the counted chunk does not compile: " + error).c_str(), source);
    };
    // Each form on its own, as coverage tries them in turn.
    counted(CounterReach::Upvalue, true);
    counted(CounterReach::Upvalue, false);
    counted(CounterReach::InEachStatement, false);
    return 0;
}
