// How values cross: arrays and tables, byte arrays and raw byte strings, 64-bit integers,
// native callbacks made from Lua functions, LuaValue in calls from C++.
#include <gmock/gmock.h>

#include <map>

#include "LuaTestSupport.h"
#include "TestClasses.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using lua::LuaValue;

struct Host {
    std::vector<std::string> names;
    std::function<void(int, std::string)> onDone;
    std::function<int(int)> transform;
};

class ValueCrossingTest : public LuaStateTest {
protected:
    // The bound functions capture the fixture, so scripts work directly on its host member and a
    // test can read there what Lua passed in.
    ValueCrossingTest() {
        lua::Registry r(state);
        r.Class<Buffer>("Velmor", "ByteBuffer")
            .Constructor<>()
            .Method("WriteLong", &Buffer::WriteLong)
            .Method("ReadLong", &Buffer::ReadLong)
            .Method("WriteULong", &Buffer::WriteULong)
            .Method("ReadULong", &Buffer::ReadULong)
            .Method("WriteBytes", &Buffer::WriteBytes)
            .Method("ToBytes", &Buffer::ToBytes)
            .Method("WriteBuffer", &Buffer::WriteBuffer)
            .Method("ReadBuffer", &Buffer::ReadBuffer)
            .Method("Length", &Buffer::Length);
        r.Library("", "Host")
            .Method("Names", [this] { return host.names; })
            .Method("SetNames", [this](std::vector<std::string> n) { host.names = std::move(n); })
            .Method("Sum", [](const std::vector<int>& v) { int s = 0; for (int i : v) s += i; return s; })
            .Method("Echo", [](const std::map<std::string, std::string>& m) { return m; })
            .Method("OnDone", [this](std::function<void(int, std::string)> f) { host.onDone = std::move(f); })
            .Method("Transform", [this](std::function<int(int)> f) { host.transform = std::move(f); })
            .Method("Maybe", [](std::optional<int> v) { return v ? std::optional<std::string>("some") : std::nullopt; });
    }
    // A member of the derived fixture, so it and the callbacks it holds are destroyed before the
    // state in the base class.
    Host host;
};

TEST_F(ValueCrossingTest, ArraysAreSequencesAndAnEmptyArrayIsAnEmptyTable) {
    EXPECT_EQ(Eval("type(Host.Names()) .. #Host.Names()").AsString(), "table0");
    host.names = {"a", "b"};
    EXPECT_THAT(Exec("local t = Host.Names() return #t, t[1], t[2]"), ElementsAre(LuaValue(2), LuaValue("a"), LuaValue("b")));
    Exec("Host.SetNames({'x', 'y', 'z'})");
    EXPECT_THAT(host.names, ElementsAre("x", "y", "z"));
    EXPECT_EQ(Eval("Host.Sum({1, 2, 3.9})").AsNumber(), 6); // fractions are dropped
    EXPECT_EQ(Eval("Host.Echo({k = 'v', [1] = 'skipped'}).k").AsString(), "v");
}

TEST_F(ValueCrossingTest, OptionalsAreNilOrAValue) {
    EXPECT_TRUE(Eval("Host.Maybe(nil)").IsNil());
    // A missing argument counts as nil.
    EXPECT_TRUE(Eval("Host.Maybe()").IsNil());
    EXPECT_EQ(Eval("Host.Maybe(1)").AsString(), "some");
}

TEST_F(ValueCrossingTest, ByteArraysHaveALengthOneBasedIndexingAndAStringForm) {
    // ToBytes gives a copy: setting bytes[1] to 7 doesn't touch the three bytes in the buffer.
    // Writing the changed array appends 7, 0, 255, so again has six bytes. Indexes 0 and 4 lie
    // outside 1 to 3 and read as nil.
    auto r = Exec(R"(
        local b = Velmor.ByteBuffer.New()
        b:WriteBytes("\1\0\255")            -- a Lua string is accepted as bytes
        local bytes = b:ToBytes()
        bytes[1] = 7
        b:WriteBytes(bytes)                 -- and so is a byte array
        local again = b:ToBytes()
        return #bytes, bytes[1], bytes[2], bytes[3], bytes[0], bytes[4], #again, again:ToString() == "\1\0\255\7\0\255"
    )");
    EXPECT_THAT(r, ElementsAre(LuaValue(3), LuaValue(7), LuaValue(0), LuaValue(255), LuaValue(), LuaValue(), LuaValue(6),
                               LuaValue(true)));
    EXPECT_EQ(Eval("tostring(LuaRuntime.ToBytes('ab'))").AsString(), "ab");
    EXPECT_EQ(Eval("#Velmor.ByteBuffer.New():ToBytes()").AsNumber(), 0);
    // The length is fixed: reading past the end gives nil, but writing there is an error and
    // doesn't extend the array.
    EXPECT_NE(ErrorOf("local b = LuaRuntime.ToBytes('ab') b[3] = 1"), "");
}

TEST_F(ValueCrossingTest, RawByteStringsKeepEveryByte) {
    // A zero byte in the middle would cut the text short if it were passed as a C string, so the
    // length must travel with it: all four bytes arrive.
    auto r = Exec(R"(
        local b = Velmor.ByteBuffer.New()
        b:WriteBuffer("a\0b\255")
        local s = b:ReadBuffer()
        return #s, s:byte(2), s:byte(4), b:Length()
    )");
    EXPECT_THAT(r, ElementsAre(LuaValue(4), LuaValue(0), LuaValue(255), LuaValue(4)));
}

TEST_F(ValueCrossingTest, SixtyFourBitIntegersCrossLosslessly) {
    struct Case {
        int64_t value;
        const char* luaType;
    } cases[] = {
        {0, "number"},
        {-42, "number"},
        {99999999999999LL, "number"},          // 14 digits: exact, and tostring prints them all
        {100000000000000LL, "cdata"},          // 15 digits: boxed
        {9007199254740993LL, "cdata"},         // 2^53 + 1: not even exact as a number
        {INT64_MAX, "cdata"},
        {INT64_MIN, "cdata"},
    };
    for (const Case& c : cases) {
        state.SetGlobal("v", LuaValue(c.value));
        // Writing back what ReadLong returned shows that the boxed form is also accepted as an
        // argument. A number that came back rounded would fail the comparison of the second read.
        auto r = Exec(R"(
            local b = Velmor.ByteBuffer.New()
            b:WriteLong(v)
            local back = b:ReadLong()
            b:WriteLong(back)
            return type(back), b:ReadLong(), tostring(back), tonumber(back)
        )");
        EXPECT_EQ(r[0].AsString(), c.luaType) << c.value;
        EXPECT_EQ(r[1].AsInteger(), c.value);
        // Only the start is compared, because a boxed integer prints with LL at its end.
        EXPECT_THAT(r[2].AsString(), ::testing::StartsWith(std::to_string(c.value))) << "tostring works";
        // tonumber rounds a boxed value to the nearest double, and the cast on the expected side
        // rounds the same way.
        EXPECT_DOUBLE_EQ(r[3].AsNumber(), static_cast<double>(c.value)) << "tonumber works";
    }
    // 2^64 - 1 lies above INT64_MAX, so going through the signed type would print -1LL.
    EXPECT_EQ(Eval("(function() local b = Velmor.ByteBuffer.New() b:WriteULong(18446744073709551615ULL) return tostring(b:ReadULong()) end)()").AsString(),
              "18446744073709551615ULL");
    // A pointer is cdata too, so the check must look at the cdata's own type and not only at Lua's
    // type name.
    EXPECT_EQ(ErrorOf("Velmor.ByteBuffer.New():WriteLong(require('ffi').new('void*'))"),
              "test:1: invalid arguments to method: Velmor.ByteBuffer.WriteLong");
}

TEST_F(ValueCrossingTest, LuaFunctionsBecomeNativeCallbacksOwnedByTheHost) {
    Exec("Host.OnDone(function(code, text) got = code .. ':' .. text end)");
    Exec("Host.Transform(function(x) return x * 10 end)");
    ASSERT_TRUE(host.onDone);
    host.onDone(3, "ok");
    EXPECT_EQ(state.GetGlobal("got").AsString(), "3:ok");
    EXPECT_EQ(host.transform(4), 40);

    // The host releases the callback by dropping it: the function becomes collectable.
    Exec("weak = setmetatable({}, {__mode = 'v'}) local f = function() end weak[1] = f Host.OnDone(f) f = nil");
    // The native callback holds the function's handle, so emptying it releases the last strong
    // reference; Collect then frees the slot and the function.
    host.onDone = nullptr;
    state.Collect();
    EXPECT_TRUE(Eval("weak[1]").IsNil());
}

TEST_F(ValueCrossingTest, ACallbackErrorReachesTheHostAsALuaException) {
    Exec("Host.Transform(function(x) error('bad ' .. x) end)");
    try {
        // The error passes out of the std::function call as an exception in the host's own code.
        host.transform(1);
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(e.Message(), "test:1: bad 1");
        EXPECT_THAT(e.Traceback(), ::testing::HasSubstr("stack traceback"));
    }
    EXPECT_EQ(state.GetTop(), 0);
}

TEST_F(ValueCrossingTest, CallbacksOutlivingTheStateDoNothing) {
    Exec("Host.Transform(function(x) return x end) Host.OnDone(function() end)");
    state.Dispose();
    // With the state gone there is no function left to ask, so the int callback returns 0 instead
    // of throwing.
    EXPECT_EQ(host.transform(5), 0);
    host.onDone(1, "x"); // no call, no crash
}

TEST_F(ValueCrossingTest, LuaValuesRoundTripThroughCallsFromCpp) {
    Exec("function echo(...) return ... end");
    auto buffer = std::make_shared<Buffer>();
    // echo returns what it gets, so each kind makes the trip to Lua and back. The leading nil must
    // keep its place, and 1 << 60 is past the range sent as plain numbers and travels boxed.
    std::vector<LuaValue> args = {LuaValue(), LuaValue(true), LuaValue(1.5), LuaValue(int64_t{1} << 60), LuaValue("s"),
                                  LuaValue(std::vector<uint8_t>{1, 2}), LuaValue::FromArray({LuaValue(1), LuaValue("two")}),
                                  LuaValue::Object(buffer)};
    auto r = state.CallFunction("echo", args);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), args.size());
    // The first six compare by value; the array and the object at 6 and 7 need their own checks.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ((*r)[i], args[i]) << i;
    EXPECT_EQ((*r)[6].GetKind(), LuaValue::Kind::Table); // an array comes back as the table it became
    EXPECT_EQ((*r)[6].AsTable().Get(2).AsString(), "two");
    // The same pointer comes back: the object is shared and not copied.
    EXPECT_EQ((*r)[7].As<Buffer>(), buffer.get());
}

} // namespace
} // namespace velmor::test
