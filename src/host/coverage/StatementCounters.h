#pragma once
// Counters written into a Lua chunk's source before it compiles: line coverage that costs a
// table increment per statement instead of a hook call per line (a hook of any kind keeps
// LuaJIT's compiler off).
//
// Before each statement goes `__velmor_cov[N]=__velmor_cov[N]+1;`, on the statement's own
// line, each function body starts with one more counter for its calls, each loop body with
// one for its header's line (which so counts each iteration); an `elseif`
// becomes `else <counter> if` (one more `end` closes the statement), so its condition's line
// counts too. No line is added or removed, so error messages, tracebacks and debug information
// keep their lines. `__velmor_cov` is a local of the main chunk made before the first
// statement, so each function reaches it through one upvalue (see CounterReach). Labels and
// empty statements get no counter; a counter before `return` or `break` is legal Lua.
//
// The statements' grammar is read as LuaJIT reads it (expressions only as far as needed to
// find where they end); the text must be one that compiles: the caller compiles the original
// first and keeps it when the rewritten text does not compile.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::coverage {

inline constexpr std::string_view kCounterTable = "__velmor_cov"; // starts with kRewriterNamePrefix

struct CountedFunction {
    int line = 0;     // of its `function` keyword
    int lastLine = 0; // of its `end`
    int slot = 0;     // the counter of its calls
};

struct CounterPlan {
    std::string text;
    // Counter N's statement line at [N - 1]; 0 for a function's call counter.
    std::vector<int> slotLines;
    std::vector<CountedFunction> functions; // in source order
    bool countsElseif = false;              // some elseif was turned into a counted `else if`
};

// How the counters reach their table. Upvalue: the main chunk's local, made once (fast).
// InEachStatement: each counter is a block `do <table>[N]=<table>[N]+1 end` that takes no
// local and no upvalue, for a chunk already at LuaJIT's limit of 60 upvalues per function or
// 200 locals.
enum class CounterReach { Upvalue, InEachStatement };

// The rewritten chunk, or nullopt when the source does not read as Lua. `table` is an
// expression for a table holding a number at each counter (1 to slotLines.size()) that any
// function of the chunk can evaluate; the main chunk's local is made from it on the line of
// the first statement (a chunk without one stays as it is). `countElseif` false leaves
// elseifs as they are (each one nests a block deeper).
std::optional<CounterPlan> InsertCounters(std::string_view source, std::string_view table,
                                          CounterReach reach = CounterReach::Upvalue, bool countElseif = true);

} // namespace velmor::coverage
