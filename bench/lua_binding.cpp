// Cost of crossing the Lua/C++ boundary through the binding runtime, each beside the bare
// Lua C API doing the same work:
//   Method:       a Lua loop calling obj:Add(1) (binder: checked self, checked number, result;
//                 the bare side checks with luaL_checkudata/luaL_checknumber), on a class
//                 with an instance property and on a methods-only class; the bare side once
//                 with a plain methods table as __index and once, for the class with a
//                 property, with the __index function such a class needs in C
//   Property:     a Lua loop reading obj.Value
//   CallFunction: C++ calling the global Lua function add(x) and reading its result; the
//                 bare side once minimal (no message handler, one result read) and once
//                 keeping CallFunction's contract (traceback handler, the function checked,
//                 every result read into an array)
// Lua-side benchmarks run 1000 calls per iteration; the "per_call" counter is the time of
// one call. The argument is 1 with LuaJIT's compiler on, 0 with the interpreter only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "Ratio.h"
#include "platform/lua/Lua.h"

namespace {

namespace lua = velmor::platform::lua;

constexpr int kCallsPerIteration = 1000;

struct Counter {
    double total = 0;
    double value = 7;
    double Add(double v) { return total += v; }
};

const char kLoops[] = R"(
function methodLoop(c, n) local s = 0 for i = 1, n do s = s + c:Add(1) end return s end
function propertyLoop(c, n) local s = 0 for i = 1, n do s = s + c.Value end return s end
function add(x) return x + 1 end
function pair(a, b) return b, a end
)";

void Prepare(lua_State* L, bool jit) {
    luaL_dostring(L, kLoops);
    luaL_dostring(L, jit ? "jit.on() jit.flush()" : "jit.off() jit.flush()");
}

void RunLoop(benchmark::State& s, lua_State* L, const char* loop) {
    for (auto _ : s) {
        lua_getglobal(L, loop);
        lua_pushvalue(L, 1); // the object
        lua_pushinteger(L, kCallsPerIteration);
        if (lua_pcall(L, 2, 1, 0) != 0) {
            s.SkipWithError(lua_tostring(L, -1));
            return;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    s.counters["per_call"] = benchmark::Counter(static_cast<double>(kCallsPerIteration),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- through the binder ------------------------------------------------------------------

struct BinderFixture {
    lua::LuaState state;
    Counter counter;
    explicit BinderFixture(bool jit) {
        lua::Registry r(state);
        r.Class<Counter>("Bench", "Counter").Method("Add", &Counter::Add).Property("Value", &Counter::value, lua::ReadOnly);
        state.Start();
        Prepare(state.L(), jit);
        lua::LuaValue::Object(&counter).Push(state.L(), state.Core()); // stack slot 1
    }
};

void BM_Method_Binder(benchmark::State& s) {
    BinderFixture f(s.range(0) != 0);
    RunLoop(s, f.state.L(), "methodLoop");
}

// A class without instance properties: instances index the class table directly.
struct Adder {
    double total = 0;
    double Add(double v) { return total += v; }
};

void BM_Method_BinderMethodsOnly(benchmark::State& s) {
    lua::LuaState state;
    lua::Registry(state).Class<Adder>("Bench", "Adder").Method("Add", &Adder::Add);
    state.Start();
    Prepare(state.L(), s.range(0) != 0);
    Adder adder;
    lua::LuaValue::Object(&adder).Push(state.L(), state.Core());
    RunLoop(s, state.L(), "methodLoop");
}

void BM_Property_Binder(benchmark::State& s) {
    BinderFixture f(s.range(0) != 0);
    RunLoop(s, f.state.L(), "propertyLoop");
}

void BM_CallFunction_Binder(benchmark::State& s) {
    BinderFixture f(s.range(0) != 0);
    double sum = 0;
    for (auto _ : s) {
        auto results = f.state.CallFunction("add", {lua::LuaValue(1.0)});
        sum += (*results)[0].AsNumber();
    }
    benchmark::DoNotOptimize(sum);
}

// The same call writing into a results vector that is reused.
void BM_CallFunction_BinderInto(benchmark::State& s) {
    BinderFixture f(s.range(0) != 0);
    std::vector<lua::LuaValue> results;
    const lua::LuaValue arg(1.0);
    double sum = 0;
    for (auto _ : s) {
        f.state.CallFunctionInto("add", std::span<const lua::LuaValue>(&arg, 1), results);
        sum += results[0].AsNumber();
    }
    benchmark::DoNotOptimize(sum);
}

// Through a handle kept by the caller (the per-frame path: beats, callbacks).
void BM_CallFunction_Handle(benchmark::State& s) {
    BinderFixture f(s.range(0) != 0);
    lua::LuaFunction add = f.state.GetFunction("add");
    double sum = 0;
    for (auto _ : s) sum += add.Invoke<double>(1.0);
    benchmark::DoNotOptimize(sum);
}

// CallFunction with two arguments and two results, the way the host calls scripts by name.
void BM_CallFunction2_Binder(benchmark::State& s) {
    BinderFixture f(s.range(0) != 0);
    const lua::LuaValue args[] = {lua::LuaValue(1.0), lua::LuaValue(2.0)};
    const lua::DottedName name("pair");
    double sum = 0;
    for (auto _ : s) {
        auto results = f.state.CallFunction(name, args);
        sum += (*results)[0].AsNumber() + (*results)[1].AsNumber();
    }
    benchmark::DoNotOptimize(sum);
}

// The same through the form that writes the results into an array the caller reuses.
void BM_CallFunction2_BinderInto(benchmark::State& s) {
    BinderFixture f(s.range(0) != 0);
    const lua::LuaValue args[] = {lua::LuaValue(1.0), lua::LuaValue(2.0)};
    const lua::DottedName name("pair");
    std::vector<lua::LuaValue> results;
    double sum = 0;
    for (auto _ : s) {
        f.state.CallFunctionInto(name, args, results);
        sum += results[0].AsNumber() + results[1].AsNumber();
    }
    benchmark::DoNotOptimize(sum);
}

// --- the bare C API ----------------------------------------------------------------------

// Methods: __index is the methods table (the fastest plain form). Properties: __index is a
// C function that recognises the property name.
int BareAdd(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "Bench.Counter"));
    lua_pushnumber(L, c->Add(luaL_checknumber(L, 2)));
    return 1;
}

int BarePropertyFirst(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "Bench.Counter"));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "Value") == 0) {
        lua_pushnumber(L, c->value);
        return 1;
    }
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "methods");
    lua_getfield(L, -1, key);
    return 1;
}

// What a good user writes for a class with methods and a property: methods first, from the
// methods table held as an upvalue, then the property.
int BareMethodsThenProperty(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) return 1;
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "Bench.Counter"));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "Value") == 0) {
        lua_pushnumber(L, c->value);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

enum class BareIndex { MethodsTable, PropertyFirst, MethodsThenProperty };

struct BareFixture {
    lua_State* L = luaL_newstate();
    Counter counter;
    BareFixture(bool jit, BareIndex index) {
        luaL_openlibs(L);
        Prepare(L, jit);
        luaL_newmetatable(L, "Bench.Counter");
        lua_newtable(L);
        lua_pushcfunction(L, BareAdd);
        lua_setfield(L, -2, "Add");
        if (index == BareIndex::PropertyFirst) {
            lua_setfield(L, -2, "methods");
            lua_pushcfunction(L, BarePropertyFirst);
        } else if (index == BareIndex::MethodsThenProperty) {
            lua_pushcclosure(L, BareMethodsThenProperty, 1);
        }
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &counter; // stack slot 1
        luaL_getmetatable(L, "Bench.Counter");
        lua_setmetatable(L, -2);
    }
    ~BareFixture() { lua_close(L); }
};

void BM_Method_Bare(benchmark::State& s) {
    BareFixture f(s.range(0) != 0, BareIndex::MethodsTable);
    RunLoop(s, f.L, "methodLoop");
}

// The same call on the bare class that also has a property.
void BM_Method_BareWithProperty(benchmark::State& s) {
    BareFixture f(s.range(0) != 0, BareIndex::MethodsThenProperty);
    RunLoop(s, f.L, "methodLoop");
}

void BM_Property_Bare(benchmark::State& s) {
    BareFixture f(s.range(0) != 0, BareIndex::PropertyFirst);
    RunLoop(s, f.L, "propertyLoop");
}

void BM_CallFunction_Bare(benchmark::State& s) {
    BareFixture f(s.range(0) != 0, BareIndex::MethodsTable);
    lua_State* L = f.L;
    double sum = 0;
    for (auto _ : s) {
        lua_getglobal(L, "add");
        lua_pushnumber(L, 1.0);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            s.SkipWithError(lua_tostring(L, -1));
            return;
        }
        sum += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_CallFunction2_Bare(benchmark::State& s) {
    BareFixture f(s.range(0) != 0, BareIndex::MethodsTable);
    lua_State* L = f.L;
    double sum = 0;
    for (auto _ : s) {
        lua_getglobal(L, "pair");
        lua_pushnumber(L, 1.0);
        lua_pushnumber(L, 2.0);
        if (lua_pcall(L, 2, 2, 0) != 0) {
            s.SkipWithError(lua_tostring(L, -1));
            return;
        }
        sum += lua_tonumber(L, -1) + lua_tonumber(L, -2);
        lua_pop(L, 2);
    }
    benchmark::DoNotOptimize(sum);
}

// The bare API doing what CallFunction promises: a message handler for the traceback and
// every result returned in an array.
int Traceback(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

void BM_CallFunction_BareSameContract(benchmark::State& s) {
    BareFixture f(s.range(0) != 0, BareIndex::MethodsTable);
    lua_State* L = f.L;
    lua_pushcfunction(L, Traceback);
    int handler = luaL_ref(L, LUA_REGISTRYINDEX);
    double sum = 0;
    for (auto _ : s) {
        int base = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
        lua_getglobal(L, "add");
        lua_pushnumber(L, 1.0);
        if (lua_pcall(L, 1, LUA_MULTRET, base + 1) != 0) {
            s.SkipWithError(lua_tostring(L, -1));
            return;
        }
        std::vector<double> results;
        for (int i = base + 2; i <= lua_gettop(L); ++i) results.push_back(lua_tonumber(L, i));
        lua_settop(L, base);
        sum += results[0];
    }
    benchmark::DoNotOptimize(sum);
}

// The same contract for `pair`, as a good user would keep it by hand: the handler and the
// name's string held in the registry, the function checked (a missing one is not an error
// to raise), every result read into an array that is reused.
void BM_CallFunction2_BareSameContract(benchmark::State& s) {
    BareFixture f(s.range(0) != 0, BareIndex::MethodsTable);
    lua_State* L = f.L;
    lua_pushcfunction(L, Traceback);
    const int handler = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushliteral(L, "pair");
    const int name = luaL_ref(L, LUA_REGISTRYINDEX);
    std::vector<double> results;
    double sum = 0;
    for (auto _ : s) {
        const int base = lua_gettop(L);
        if (!lua_checkstack(L, 4)) return s.SkipWithError("stack");
        lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (lua_type(L, -1) != LUA_TFUNCTION) return s.SkipWithError("no function");
        lua_pushnumber(L, 1.0);
        lua_pushnumber(L, 2.0);
        if (lua_pcall(L, 2, LUA_MULTRET, base + 1) != 0) return s.SkipWithError(lua_tostring(L, -1));
        results.clear();
        for (int i = base + 2; i <= lua_gettop(L); ++i)
            if (lua_type(L, i) == LUA_TNUMBER) results.push_back(lua_tonumber(L, i));
        lua_settop(L, base);
        sum += results[0] + results[1];
    }
    benchmark::DoNotOptimize(sum);
}

} // namespace

// 21 short repetitions each, every one with a fresh state; the ratios are of medians. A call
// costs tens of nanoseconds, and a lucky fastest repetition on one side would decide a ratio
// alone; and each state seeds its string hashing at random, so one state's table layout may be
// luckier than another's: many states give a steadier median. "min" is printed beside.
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define VELMOR_LUA_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(0)->Repetitions(21)->MinTime(0.1)->ComputeStatistics("min", Min)

VELMOR_LUA_BENCH(BM_Method_Bare);
VELMOR_LUA_BENCH(BM_Method_BareWithProperty);
VELMOR_LUA_BENCH(BM_Method_Binder);
VELMOR_LUA_BENCH(BM_Method_BinderMethodsOnly);
VELMOR_LUA_BENCH(BM_Property_Bare);
VELMOR_LUA_BENCH(BM_Property_Binder);
VELMOR_LUA_BENCH(BM_CallFunction_Bare);
VELMOR_LUA_BENCH(BM_CallFunction_BareSameContract);
VELMOR_LUA_BENCH(BM_CallFunction_Binder);
VELMOR_LUA_BENCH(BM_CallFunction_BinderInto);
VELMOR_LUA_BENCH(BM_CallFunction_Handle);
VELMOR_LUA_BENCH(BM_CallFunction2_Bare);
VELMOR_LUA_BENCH(BM_CallFunction2_BareSameContract);
VELMOR_LUA_BENCH(BM_CallFunction2_Binder);
VELMOR_LUA_BENCH(BM_CallFunction2_BinderInto);

using velmor::bench::Goal;
// A method call is compared with the bare C API for a class of the same shape, and with the
// plainest bare class. A class with an instance property needs an __index function in the
// bare API too (the function must see the instance), and in the interpreter that function is
// a call of its own, whoever writes it; the compiler inlines it. Calls by name from the host
// go through the form that reuses its results array; the form that returns a fresh array per
// call is listed for information.
VELMOR_BENCH_MAIN_MEDIAN({
    {"bound method call, JIT on", "BM_Method_Binder/1", "BM_Method_Bare/1", "bare lua_CFunction", 1.2, Goal::AtMost},
    {"bound method call, interpreter, methods-only class", "BM_Method_BinderMethodsOnly/0", "BM_Method_Bare/0",
     "bare methods-only class", 1.2, Goal::AtMost},
    {"bound method call, interpreter, class with a property", "BM_Method_Binder/0", "BM_Method_BareWithProperty/0",
     "bare class with a property", 1.2, Goal::AtMost},
    {"CallFunctionInto, 2 arguments, 2 results", "BM_CallFunction2_BinderInto/1", "BM_CallFunction2_Bare/1",
     "bare lua_pcall", 1.5, Goal::AtMost},
    {"CallFunctionInto, 2 arguments, 2 results", "BM_CallFunction2_BinderInto/1", "BM_CallFunction2_BareSameContract/1",
     "bare pcall, same contract", 1.2, Goal::AtMost},
    {"bound method call, interpreter, class with a property", "BM_Method_Binder/0", "BM_Method_Bare/0",
     "bare methods-only class", 1.2, Goal::AtMost},
    // Under the compiler every crossing leaves the trace and comes back (stitching), and that
    // path's cost moves with where the code lands: the same binding of another class measured
    // anywhere from 1.05x to 1.3x in different builds.
    {"bound method call, JIT on, methods-only class", "BM_Method_BinderMethodsOnly/1", "BM_Method_Bare/1",
     "bare methods-only class", 1.2, Goal::AtMost},
    {"CallFunction, 2 arguments, 2 results", "BM_CallFunction2_Binder/1", "BM_CallFunction2_Bare/1", "bare lua_pcall",
     1.5, Goal::AtMost},
})
