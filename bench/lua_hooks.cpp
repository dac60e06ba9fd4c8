// What coverage and the debugger cost: a busy game script (entities moved, collided and scored
// through tables, method calls and closures, a string built now and then) run on a plain
// state, then loaded and run with line coverage counting it (counters written into the chunk:
// the JIT compiler keeps running), then with coverage attached and detached again and with a
// debugger waiting for a client (no hook is installed either way). Goals: coverage at most 3x
// the plain run; the others at most 1.05x. For comparison, coverage with the compiler off
// (as test limits run specs) beside the interpreter alone, and the same chunk counted by the line
// hook (as a bytecode chunk is): LuaJIT's line hook runs the interpreter and calls into the VM's
// hook path before every instruction, which alone costs several times the interpreter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Ratio.h"
#include "host/coverage/LineCoverage.h"
#include "host/debug/Debugger.h"
#include "platform/lua/HookHub.h"
#include "platform/lua/LuaState.h"

namespace {

using velmor::platform::lua::LuaState;

constexpr const char* kBusyScript = R"lua(
local Entity = {}
Entity.__index = Entity
function Entity.new(i)
  return setmetatable({ x = i % 17, y = i % 23, vx = (i % 5) - 2, vy = (i % 3) - 1, hp = 100, name = "e" .. i }, Entity)
end
function Entity:step(dt)
  self.x = self.x + self.vx * dt
  self.y = self.y + self.vy * dt
  if self.x < 0 or self.x > 100 then self.vx = -self.vx end
  if self.y < 0 or self.y > 100 then self.vy = -self.vy end
end
function Entity:hit(other)
  local dx, dy = self.x - other.x, self.y - other.y
  if dx * dx + dy * dy < 4 then
    self.hp = self.hp - 1
    return true
  end
  return false
end
local entities = {}
for i = 1, 60 do entities[i] = Entity.new(i) end
function Frame(n)
  local hits = 0
  for _, e in ipairs(entities) do e:step(0.016) end
  for i = 1, #entities, 2 do
    if entities[i]:hit(entities[i + 1]) then hits = hits + 1 end
  end
  local report = {}
  for i = 1, 6 do report[#report + 1] = entities[i].name .. ":" .. entities[i].hp end
  return hits + #table.concat(report, ",") + n
end
)lua";

LuaState& BusyState() {
    static LuaState state;
    static bool loaded = (state.DoString(kBusyScript, "@bench/busy.lua"), true);
    (void)loaded;
    return state;
}

velmor::coverage::LineCoverage CountEverything() {
    return velmor::coverage::LineCoverage(velmor::coverage::CoverageFilter({"."}, {"*"}, {}));
}

// The script's chunk as LuaJIT bytecode (with its line information).
std::string BusyBytecode(LuaState& state) {
    lua_State* L = state.L();
    luaL_loadbuffer(L, kBusyScript, std::strlen(kBusyScript), "@bench/busy.lua");
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "dump");
    lua_pushvalue(L, -3);
    lua_call(L, 1, 1);
    std::string bytes(lua_tostring(L, -1), lua_objlen(L, -1));
    lua_pop(L, 3);
    return bytes;
}

void RunFrames(benchmark::State& s, LuaState& state) {
    lua_State* L = state.L();
    for (auto _ : s) {
        lua_getglobal(L, "Frame");
        lua_pushinteger(L, 1);
        lua_call(L, 1, 1);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
}

void BM_BusyScript(benchmark::State& s) { RunFrames(s, BusyState()); }

// A state of its own, the script loaded while coverage counts: the frames' lines are counted.
void RunCounted(benchmark::State& s, bool asBytecode, bool compiler = true) {
    LuaState state;
    if (!compiler) luaJIT_setmode(state.L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    auto coverage = CountEverything();
    coverage.Attach(state.SharedCore());
    if (asBytecode) {
        const std::string bytes = BusyBytecode(state);
        state.DoString(bytes, "@bench/busy.lua");
    } else {
        state.DoString(kBusyScript, "@bench/busy.lua");
    }
    if (coverage.Hooked() != asBytecode) s.SkipWithError("the chunk was not counted the way this row measures");
    RunFrames(s, state);
    coverage.Detach();
    const auto files = coverage.Files();
    if (files.size() != 1 || files.front()->hits.size() < 9 || files.front()->hits[8] < uint64_t(s.iterations()))
        s.SkipWithError("the frames' lines were not counted");
}

void BM_BusyScriptCoverage(benchmark::State& s) { RunCounted(s, false); }
void BM_BusyScriptCoverageByHook(benchmark::State& s) { RunCounted(s, true); }
void BM_BusyScriptCoverageInterpreted(benchmark::State& s) { RunCounted(s, false, false); }

// The interpreter alone (the compiler off, no hook): what a line hook costs beyond it.
void BM_BusyScriptInterpreter(benchmark::State& s) {
    LuaState& state = BusyState();
    luaJIT_setmode(state.L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    luaJIT_setmode(state.L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    RunFrames(s, state);
    luaJIT_setmode(state.L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
}

// After coverage was on and is off again: no hook, the compiler runs.
void BM_BusyScriptHookOff(benchmark::State& s) {
    LuaState& state = BusyState();
    {
        auto coverage = CountEverything();
        coverage.Attach(state.SharedCore());
        coverage.Detach();
    }
    if (velmor::platform::lua::HooksOf(state.L()).Installed()) s.SkipWithError("a hook is still installed");
    RunFrames(s, state);
}

// A debugger made for the state (as --debug-port makes one) with no client connected.
void BM_BusyScriptDebuggerNoClient(benchmark::State& s) {
    LuaState& state = BusyState();
    velmor::platform::EngineLog log;
    velmor::debug::Debugger debugger(state.SharedCore(), log, {"."});
    if (velmor::platform::lua::HooksOf(state.L()).Installed()) s.SkipWithError("a hook is installed");
    RunFrames(s, state);
}

BENCHMARK(BM_BusyScript)->Repetitions(7);
BENCHMARK(BM_BusyScriptDebuggerNoClient)->Repetitions(7);
BENCHMARK(BM_BusyScriptCoverage)->Repetitions(7);
BENCHMARK(BM_BusyScriptCoverageByHook)->Repetitions(7);
BENCHMARK(BM_BusyScriptCoverageInterpreted)->Repetitions(7);
BENCHMARK(BM_BusyScriptHookOff)->Repetitions(7);
BENCHMARK(BM_BusyScriptInterpreter)->Repetitions(7);

} // namespace

VELMOR_BENCH_MAIN_MEDIAN({
    {"line coverage on a busy script", "BM_BusyScriptCoverage", "BM_BusyScript", "the run without coverage", 3.0,
     velmor::bench::Goal::AtMost},
    {"line coverage with the compiler off (test limits)", "BM_BusyScriptCoverageInterpreted",
     "BM_BusyScriptInterpreter", "the interpreter alone", 0, velmor::bench::Goal::None},
    {"line coverage by the line hook (a bytecode chunk)", "BM_BusyScriptCoverageByHook", "BM_BusyScript",
     "the run without coverage", 0, velmor::bench::Goal::None},
    {"line coverage by the line hook, beside the interpreter alone", "BM_BusyScriptCoverageByHook",
     "BM_BusyScriptInterpreter", "the run with the JIT compiler off", 0, velmor::bench::Goal::None},
    {"debugger waiting for a client", "BM_BusyScriptDebuggerNoClient", "BM_BusyScript", "the run without it", 1.05,
     velmor::bench::Goal::AtMost},
    {"coverage on and off again", "BM_BusyScriptHookOff", "BM_BusyScript", "the run without coverage", 1.05,
     velmor::bench::Goal::AtMost},
})
