// Handles on Lua values: the live/released rule, freeing on the main thread, the protected
// call sequence, and errors crossing both ways without leaks or stack damage.
#include <gmock/gmock.h>

#include <thread>

#include "LuaTestSupport.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using lua::LuaValue;

class ReferenceTest : public LuaStateTest {
protected:
    // True while the global function/table `name` (held weakly) has not been collected.
    bool StillAlive() {
        // Collect both frees the slots of released handles and runs the collector, and probe[1] is
        // a weak reference, so looking at it can't keep the function alive.
        state.Collect();
        return !Eval("probe[1] == nil").AsBool();
    }
    // Returns a handle that is the only strong reference to its function. The local f ends with
    // the chunk and clearing target drops the global, so once the handle is released nothing but
    // the weak probe[1] leads to the function.
    lua::LuaFunction MakeProbedFunction() {
        Exec("probe = setmetatable({}, {__mode = 'v'}) local f = function(a, b) return (a or 0) + (b or 0) end probe[1] = f target = f");
        lua::LuaFunction f = state.GetFunction("target");
        Exec("target = nil");
        return f;
    }
};

TEST_F(ReferenceTest, AHandleIsLiveUntilReleasedAndThenEveryCopyIsNone) {
    lua::LuaFunction f = MakeProbedFunction();
    lua::LuaFunction copy = f;
    EXPECT_TRUE(f.IsLive());
    EXPECT_GE(f.Ref(), 1);
    EXPECT_FALSE(f == nullptr);
    EXPECT_TRUE(StillAlive());

    // Copies share one live or released state, so releasing copy must also end f, which is what
    // the checks below look at.
    copy.Release();
    EXPECT_FALSE(f.IsLive());
    EXPECT_EQ(f.Ref(), 0);
    EXPECT_TRUE(f == nullptr);
    EXPECT_THROW(f.Call(), lua::ReleasedReferenceError);
    EXPECT_FALSE(StillAlive()); // Collect freed the slot, so the function could go
    f.Release();                // releasing again is harmless
}

TEST_F(ReferenceTest, ReleasedSlotsAreFreedOnlyByTheFreeStep) {
    lua::LuaFunction f = MakeProbedFunction();
    f.Release();
    EXPECT_EQ(state.Core().PendingReleases(), 1u);
    // Calls the collector directly instead of StillAlive, since Collect would also free the
    // waiting slot and hide the two separate steps.
    lua_gc(state.L(), LUA_GCCOLLECT, 0);
    EXPECT_FALSE(Eval("probe[1] == nil").AsBool()); // the registry still holds it
    state.FreeReleasedReferences();
    EXPECT_EQ(state.Core().PendingReleases(), 0u);
    lua_gc(state.L(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(Eval("probe[1] == nil").AsBool());
}

TEST_F(ReferenceTest, TheLastCopyGoingAwayReleasesAndOtherThreadsMayRelease) {
    { lua::LuaFunction f = MakeProbedFunction(); }
    EXPECT_FALSE(StillAlive());

    lua::LuaFunction g = MakeProbedFunction();
    // The move leaves no live copy on this thread, and join makes the release finish before the
    // check. The other thread marks the slot as released; freeing it is left to Collect, which
    // runs here.
    std::thread([moved = std::move(g)]() mutable { moved.Release(); }).join();
    EXPECT_FALSE(StillAlive());
}

TEST_F(ReferenceTest, DisposingTheStateTurnsHandlesIntoNone) {
    lua::LuaFunction f = MakeProbedFunction();
    lua::LuaTable t = state.GetTable("LuaRuntime");
    state.Dispose();
    EXPECT_FALSE(f.IsLive());
    EXPECT_TRUE(t == nullptr);
    // Reading from a none table gives nil, whereas calling a none function throws.
    EXPECT_TRUE(t.Get("IsNone").IsNil());
    EXPECT_THROW(state.DoString("return 1"), lua::StateClosedError);
    EXPECT_FALSE(state.IsOpen());
}

TEST_F(ReferenceTest, TheProtectedCallSequenceLeavesTheStackAsItWas) {
    lua::LuaFunction f = MakeProbedFunction();
    int top = state.GetTop();
    // A manual call goes BeginPCall, one Push per argument, PCall, reading the results, EndPCall.
    // The results can be read until EndPCall, which puts the stack back to its height before the
    // sequence.
    f.BeginPCall();
    f.Push(2);
    f.Push(40.5);
    f.PCall();
    EXPECT_EQ(f.ResultCount(), 1);
    EXPECT_EQ(f.Result(0).AsNumber(), 42.5);
    // The int form drops the fraction of 2 + 40.5 = 42.5.
    EXPECT_EQ(f.ResultAs<int>(0), 42);
    EXPECT_TRUE(f.Result(1).IsNil());
    // A nested sequence on the same function.
    EXPECT_EQ(f.Invoke<int>(1, 1), 2);
    f.EndPCall();
    EXPECT_EQ(state.GetTop(), top);
    EXPECT_THAT(f.Call(1, 2), ElementsAre(LuaValue(3)));
    EXPECT_THAT(f.CallWith({LuaValue(5)}), ElementsAre(LuaValue(5)));
    EXPECT_EQ(state.GetTop(), top);
}

TEST_F(ReferenceTest, ALuaErrorBecomesALuaExceptionWithItsTraceback) {
    // The line breaks matter: t.field stands on the third line of the chunk, which gives the 3 in
    // test:3 below.
    Exec("function fails(x)\n  local t = nil\n  return t.field\nend");
    lua::LuaFunction f = state.GetFunction("fails");
    int top = state.GetTop();
    try {
        f.Call(1);
        FAIL();
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(e.Message(), "test:3: attempt to index local 't' (a nil value)");
        EXPECT_THAT(e.Traceback(), HasSubstr("stack traceback:"));
        EXPECT_THAT(e.Traceback(), HasSubstr("test:3: in function"));
        EXPECT_THAT(std::string(e.what()), HasSubstr("test:3: attempt"));
    }
    EXPECT_EQ(state.GetTop(), top);
    EXPECT_THROW(state.CallFunction("fails", {}), lua::LuaException);
    EXPECT_EQ(state.GetTop(), top);
    // Errors that are not strings.
    Exec("function throwsTable() error({code = 7}) end");
    try {
        state.CallFunction("throwsTable", {});
    } catch (const lua::LuaException& e) {
        // A table without a string form can't serve as the message, so the text names its type
        // instead.
        EXPECT_THAT(e.Message(), HasSubstr("error object is a table value"));
    }
}

// Counts live instances, to see that no C++ destructor is skipped by an error.
struct Tracker {
    static inline int alive = 0;
    Tracker() { ++alive; }
    // Copies must be counted too, or a copy's destructor would lower alive without a matching
    // rise.
    Tracker(const Tracker&) { ++alive; }
    ~Tracker() { --alive; }
};

class ErrorCrossingTest : public LuaStateTest {
protected:
    // The Registry is a local: the functions it binds stay in the state after it is gone. An empty
    // module name puts Host straight into the globals.
    ErrorCrossingTest() {
        lua::Registry r(state);
        r.Library("", "Host")
            .Method("Relay",
                    [](lua::LuaFunction f, int depth) {
                        Tracker t;
                        std::string pending(64, 'x'); // owns heap memory across the call
                        // Adds 64 and takes 64 off again, so the result is that of f while pending
                        // stays in use after the call.
                        return f.Invoke<int>(depth) + static_cast<int>(pending.size()) - 64;
                    })
            .Method("Throw", [](std::string why) -> int {
                Tracker t;
                throw std::runtime_error(why);
            });
    }
};

TEST_F(ErrorCrossingTest, ErrorsTravelThroughNestedCallsBothWaysAndUnwindCppCleanly) {
    Exec(R"(
        function dive(depth)
          if depth == 0 then error("bottom reached") end
          return Host.Relay(dive, depth - 1)
        end
    )");
    int top = state.GetTop();
    for (int round = 0; round < 50; ++round) {
        auto r = Exec("return pcall(dive, 5)");
        ASSERT_EQ(r.size(), 2u);
        EXPECT_FALSE(r[0].AsBool());
        EXPECT_EQ(r[1].AsString(), "test:3: bottom reached"); // the innermost message, unchanged
    }
    EXPECT_EQ(Tracker::alive, 0);
    EXPECT_EQ(state.GetTop(), top);

    try {
        state.CallFunction("dive", {LuaValue(3)});
        FAIL();
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(e.Message(), "test:3: bottom reached");
    }
    EXPECT_EQ(Tracker::alive, 0);
}

TEST_F(ErrorCrossingTest, CppExceptionsBecomeLuaErrorsAndTheStateGoesOn) {
    for (int round = 0; round < 50; ++round) EXPECT_EQ(ErrorOf("Host.Throw('no disk')"), "test:1: no disk");
    EXPECT_EQ(Tracker::alive, 0);
    EXPECT_EQ(Eval("1 + 1").AsNumber(), 2);
}

TEST_F(ErrorCrossingTest, CallbacksFromInsideACoroutineRunOnThatCoroutine) {
    auto r = Exec(R"(
        local co = coroutine.create(function(a)
          local v = Host.Relay(function(d) coroutine.yield("inner yield is refused") return d * 2 end, a)
          return v
        end)
        return coroutine.resume(co, 21)
    )");
    // A yield across the C++ call is refused, as Lua refuses yields across C calls...
    EXPECT_FALSE(r[0].AsBool());
    EXPECT_THAT(r[1].AsString(), HasSubstr("yield across"));
    // ...and a plain callback from a coroutine works.
    r = Exec(R"(
        local co = coroutine.create(function(a)
          local v = Host.Relay(function(d) return d * 2 end, a)
          coroutine.yield(v)
          return v + 1
        end)
        local ok1, v1 = coroutine.resume(co, 21)
        local ok2, v2 = coroutine.resume(co)
        return ok1, v1, ok2, v2
    )");
    // 21 is doubled to 42 by way of 42 + 64 - 64. The yield comes after Relay has returned, so no
    // C++ frame stands in its way, and the second resume gives 43.
    EXPECT_THAT(r, ElementsAre(LuaValue(true), LuaValue(42), LuaValue(true), LuaValue(43)));
    EXPECT_EQ(Tracker::alive, 0);
}

TEST_F(ReferenceTest, TablesReadThroughMetatablesAndWriteRawOrNot) {
    Exec(R"(
        Base = { Update = function(self) return "base" end }
        Panel = setmetatable({ name = "login", 10, 20 }, { __index = Base })
    )");
    lua::LuaTable t = state.GetTable("Panel");
    EXPECT_EQ(t.Get("name").AsString(), "login");
    EXPECT_TRUE(t.GetFunction("Update").IsLive()); // inherited through __index
    // RawGet skips the metatable, so the inherited Update isn't seen.
    EXPECT_TRUE(t.RawGet("Update").IsNil());
    EXPECT_FALSE(t.GetFunction("name").IsLive()); // not a function
    EXPECT_EQ(t.Length(), 2u);
    EXPECT_EQ(t.Get(2).AsNumber(), 20);
    t.Set("count", LuaValue(3));
    EXPECT_EQ(Eval("Panel.count").AsNumber(), 3);
    // Invoke adds no self, so the table is passed as the first argument by hand.
    EXPECT_EQ(t.GetFunction("Update").Invoke<std::string>(t), "base");
    // Handles compare by the Lua table they refer to, even when fetched separately.
    EXPECT_TRUE(t == state.GetTable("Panel"));
    EXPECT_FALSE(t == state.GetTable("Base"));
}

} // namespace
} // namespace velmor::test
