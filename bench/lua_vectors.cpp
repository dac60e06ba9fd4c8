// A vector parameter through the binder (UIRectangle.SetPivot's shape: one Vec2 that scripts
// may give as a Vector2 value, a table or its two numbers) beside the same setter bound as
// two floats, as every such member was before vectors crossed as values. A Lua loop calls
// r:SetPivot(i, 2) 1000 times per iteration ("per_call": one call); the setter stores into
// the object, so the calls cannot be dropped. The value form (a Vector2 made per call, as a
// script that builds one inline does) is listed for information. The argument is 1 with
// LuaJIT's compiler on, 0 with the interpreter only.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "Ratio.h"
#include "platform/engine/Vector.h"
#include "platform/lua/Lua.h"

namespace {

namespace lua = velmor::platform::lua;
using velmor::platform::Vec2;

constexpr int kCallsPerIteration = 1000;

struct Rect2 {
    Vec2 pivot;
    void SetPivot(Vec2 p) { pivot = p; }
};

const char kLoops[] = R"(
function numbers(r, n) for i = 1, n do r:SetPivot(i, 2) end end
function values(r, n) for i = 1, n do r:SetPivot(Vector2.New(i, 2)) end end
)";

struct Fixture {
    lua::LuaState state;
    Rect2 rect;
    Fixture(bool jit, bool asFloats) {
        lua::Registry r(state);
        if (asFloats)
            r.Class<Rect2>("Bench", "Rect2").Method("SetPivot", [](Rect2& t, float x, float y) { t.SetPivot({x, y}); });
        else
            r.Class<Rect2>("Bench", "Rect2").Method("SetPivot", &Rect2::SetPivot);
        state.Start();
        luaL_dostring(state.L(), kLoops);
        luaL_dostring(state.L(), jit ? "jit.on() jit.flush()" : "jit.off() jit.flush()");
        lua::LuaValue::Object(&rect).Push(state.L(), state.Core()); // stack slot 1
    }
};

void Run(benchmark::State& s, bool asFloats, const char* loop) {
    Fixture f(s.range(0) != 0, asFloats);
    lua_State* L = f.state.L();
    for (auto _ : s) {
        lua_getglobal(L, loop);
        lua_pushvalue(L, 1);
        lua_pushinteger(L, kCallsPerIteration);
        if (lua_pcall(L, 2, 0, 0) != 0) return s.SkipWithError(lua_tostring(L, -1));
        benchmark::DoNotOptimize(f.rect.pivot);
    }
    s.counters["per_call"] = benchmark::Counter(static_cast<double>(kCallsPerIteration),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Vector_TwoFloats(benchmark::State& s) { Run(s, true, "numbers"); }
void BM_Vector_Numbers(benchmark::State& s) { Run(s, false, "numbers"); }
void BM_Vector_Value(benchmark::State& s) { Run(s, false, "values"); }

} // namespace

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define VELMOR_VECTOR_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(0)->Repetitions(21)->MinTime(0.1)->ComputeStatistics("min", Min)

VELMOR_VECTOR_BENCH(BM_Vector_TwoFloats);
VELMOR_VECTOR_BENCH(BM_Vector_Numbers);
VELMOR_VECTOR_BENCH(BM_Vector_Value);

using velmor::bench::Goal;
VELMOR_BENCH_MAIN_MEDIAN({
    {"vector parameter given as numbers, JIT on", "BM_Vector_Numbers/1", "BM_Vector_TwoFloats/1", "two float parameters",
     1.1, Goal::AtMost},
    {"vector parameter given as numbers, interpreter", "BM_Vector_Numbers/0", "BM_Vector_TwoFloats/0",
     "two float parameters", 1.1, Goal::AtMost},
    {"vector parameter given as a new Vector2, JIT on", "BM_Vector_Value/1", "BM_Vector_TwoFloats/1",
     "two float parameters", 0, Goal::None},
})
