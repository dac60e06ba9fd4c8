// Fuzz entry point for the coverage counters written into Lua source: any text that LuaJIT
// compiles must take its counters, keep its line count, and still compile (or, when the
// rewritten form runs into one of LuaJIT's limits, compile without its elseifs counted or
// hit only such a limit). Anything else is a finding.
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
    auto plan = velmor::coverage::InsertCounters(source, "local __velmor_cov={};");
    if (!plan) Finding("a chunk that compiles was not read as Lua", source);
    if (std::count(source.begin(), source.end(), '\n') != std::count(plan->text.begin(), plan->text.end(), '\n'))
        Finding("the counters moved lines", source);
    std::string error;
    if (Compiles(plan->text, &error)) return 0;
    if (plan->countsElseif) {
        plan = velmor::coverage::InsertCounters(source, "local __velmor_cov={};", false);
        if (plan && Compiles(plan->text, &error)) return 0;
    }
    for (const char* limit : {"upvalues", "local variables", "syntax levels", "too long", "too complex", "too many"})
        if (error.find(limit) != std::string::npos) return 0;
    Finding(("the counted chunk does not compile: " + error).c_str(), source);
}
