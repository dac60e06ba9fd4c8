// Velmor.ByteBuffer as the scripts see it: the wire bytes of every write, the values and
// errors of every read on a received message, with LuaJIT's compiler off (bound methods) and
// on (the fast read path, run often enough to be compiled), which must agree exactly.
#include <gtest/gtest.h>

#include "LuaAppFixture.h"

namespace velmor {
namespace {

// Runs Lua chunks inside a test application and compares what they return with fixed expectations.
// A received message takes the scripts' own route: a C++ buffer is queued with
// NetworkManager::AddEvent, one engine step hands it to Network.OnSocket, and the script leaves
// its verdict in Network.result for a later chunk to return. Writes, constructors and misuse are
// checked by chunks that join their values and error texts into one string. The wire format
// carries no type marks, so the writes in C++ and the reads in Lua must keep the same order.
class ByteBufferLuaTest : public LuaAppTest {
protected:
    // A received message (id 9) holding one value of each kind, then three spare bytes.
    static std::shared_ptr<ByteBuffer> EveryKind() {
        ByteBuffer w;
        w.WriteShort(9);
        w.WriteByte(0xAB);
        w.WriteShort(0xFFFF);
        w.WriteInt(-2);
        w.WriteFloat(-2.5f);
        w.WriteDouble(0.1);
        w.WriteString("h\xC3\xA9llo");
        w.WriteLong(std::int64_t{1} << 40);
        w.WriteBytes(ByteArray{1, 2, 3});
        w.WriteBuffer("xyz");
        // The spare bytes drive the error checks in ReadEveryKind: an Int needs 4 and finds 3,
        // then a Short takes 01 02 as 0x0201 = 513, a Double finds 1 left, and the last Byte is 3.
        for (std::uint8_t b : {0x01, 0x02, 0x03}) w.WriteByte(b);
        auto b = std::make_shared<ByteBuffer>(w.ToBytes());
        // The id reaches the dispatcher as an argument of AddEvent, so it is consumed here and the
        // script starts at the first value.
        b->ReadShort();
        return b;
    }
};

// Reads an EveryKind buffer; returns "" when every value and error is as expected, else the
// first difference.
const char* kReader = R"lua(
local function check(label, got, want)
  if got ~= want then error(label .. ": got " .. tostring(got) .. ", want " .. tostring(want), 0) end
end
local function failure(f)
  local ok, message = pcall(f)
  check("raised", ok, false)
  return (tostring(message):gsub("^[^:]*:%d+: ", ""))
end
function Network.ReadEveryKind(b)
  check("Byte", b:ReadByte(), 171)
  check("Short", b:ReadShort(), 65535)
  check("Int", b:ReadInt(), -2)
  check("Float", b:ReadFloat(), -2.5)
  check("Double", b:ReadDouble(), 0.1)
  check("String", b:ReadString(), "h\195\169llo")
  check("Long", tostring(b:ReadLong()), "1099511627776")
  local bytes = b:ReadBytes()
  check("Bytes", #bytes .. ":" .. bytes[1] .. bytes[3], "3:13")
  check("Buffer", b:ReadBuffer(), "xyz")
  check("Int past the end", failure(function() return b:ReadInt() end),
        "ByteBuffer.ReadInt: end of data (needs 4 bytes, 3 left)")
  check("String count past the end", b:ReadShort(), 513)
  check("Double past the end", failure(function() return b:ReadDouble() end),
        "ByteBuffer.ReadDouble: end of data (needs 8 bytes, 1 left)")
  check("last Byte", b:ReadByte(), 3)
  check("String at the end", failure(function() return b:ReadString() end),
        "ByteBuffer.ReadString: end of data (needs 2 bytes, 0 left)")
  check("not a buffer", failure(function() return Velmor.ByteBuffer.ReadInt({}) end),
        "invalid arguments to method: Velmor.ByteBuffer.ReadInt")
  local w = Velmor.ByteBuffer.New()
  check("write mode", failure(function() return w:ReadFloat() end),
        "ByteBuffer.ReadFloat: the buffer has no reader (it is in write mode)")
  b:Close()
  check("closed", failure(function() return b:ReadString() end),
        "ByteBuffer.ReadString: the buffer has no reader (it was closed)")
end
function Network.OnSocket(code, b)
  local ok, message = pcall(Network.ReadEveryKind, b)
  Network.result = ok and "" or message
end
)lua";

TEST_F(ByteBufferLuaTest, ReadsAgreeWithAndWithoutTheCompiler) {
    Run(kReader);
    // Lua's debug library answers "Lua" for a function written in Lua and "C" for a native one.
    // Without this check both passes could run the same bound method and agree trivially.
    EXPECT_EQ(Run("return debug.getinfo(Velmor.ByteBuffer.ReadInt).what"), "Lua") << "the fast reads are installed";
    for (const char* mode : {"jit.off()", "jit.on()"}) {
        Run(mode);
        // The reader runs once a round, so it takes repetition to make it hot enough for the
        // compiler. The pass with the compiler off runs the same rounds for comparison.
        for (int round = 0; round < 300; ++round) {
            // The reader closes its buffer at the end, so a fresh one is needed for each round.
            NetworkManager::AddEvent(9, EveryKind());
            engine().Step();
            ASSERT_EQ(Run("return Network.result"), "") << mode << ", round " << round;
        }
    }
}

TEST_F(ByteBufferLuaTest, WritesPutTheirWireBytesInOrder) {
    // The argument b:ToBytes() is evaluated before WriteBytes appends anything, so the buffer
    // receives a copy of its first 31 bytes: 1 + 2 + 4 + 8 + 4 + 8 for the numbers and 2 + 2 for
    // the string.
    const std::string hex = Run(R"lua(
local b = Velmor.ByteBuffer.New()
b:WriteByte(171) b:WriteShort(4660) b:WriteInt(-2) b:WriteLong(1) b:WriteFloat(1.0) b:WriteDouble(1.0)
b:WriteString("\195\169") b:WriteBytes(b:ToBytes()) b:WriteBuffer("ab")
local bytes, out = b:ToBytes(), {}
for i = 1, #bytes do out[i] = string.format("%02X", bytes[i]) end
return table.concat(out, " ")
)lua");
    // Integers and counts are little-endian (4660 = 0x1234 gives 34 12), while Float and Double
    // are big-endian (1.0 starts with 3F). The 31 bytes of this head explain the count 1F 00 00 00
    // below.
    const std::string head = "AB 34 12 FE FF FF FF 01 00 00 00 00 00 00 00 3F 80 00 00 3F F0 00 00 00 00 00 00 02 00 C3 A9";
    EXPECT_EQ(hex, head + " 1F 00 00 00 " + head + " 02 00 00 00 61 62");
}

TEST_F(ByteBufferLuaTest, NewWithBytesReadsThemAndNewWithNilWrites) {
    // The refused WriteInt comes before the reads, so reading -7 afterwards shows that it did not
    // move the read position. The parentheses around gsub drop its second result, the number of
    // replacements, which would otherwise become a part of the joined text.
    const std::string result = Run(R"lua(
local w = Velmor.ByteBuffer.New()
w:WriteInt(-7) w:WriteString("hi")
local r = Velmor.ByteBuffer.New(w:ToBytes())
local fromString = Velmor.ByteBuffer.New("\2\0")
local ok, err = pcall(function() return r:WriteInt(1) end)
local n = Velmor.ByteBuffer.New(nil)
n:WriteByte(5)
return table.concat({r:ReadInt(), r:ReadString(), fromString:ReadShort(),
                     (tostring(err):gsub("^[^:]*:%d+: ", "")), #n:ToBytes()}, "|")
)lua");
    EXPECT_EQ(result, "-7|hi|2|ByteBuffer.WriteInt: the buffer has no writer (it is in read mode)|1");
}

TEST_F(ByteBufferLuaTest, MisuseRaisesTheDocumentedErrors) {
    // The size is taken after the two refused writes, so 0 shows that neither left even a count
    // behind. Closing comes last because b takes no further calls after it.
    const std::string result = Run(R"lua(
local function message(f) local ok, m = pcall(f) return ok and "no error" or (tostring(m):gsub("^[^:]*:%d+: ", "")) end
local b = Velmor.ByteBuffer.New()
return table.concat({
  message(function() return Velmor.ByteBuffer.New(1) end),
  message(function() b:WriteBytes(nil) end),
  message(function() b:WriteString(string.rep("x", 65536)) end),
  tostring(#b:ToBytes()),
  message(function() b:Close() b:WriteInt(1) end),
}, "|")
)lua");
    EXPECT_EQ(result,
              "invalid arguments to ctor method: Velmor.ByteBuffer.New|"
              "ByteBuffer.WriteBytes: no byte array|"
              "ByteBuffer.WriteString: the string has 65536 UTF-8 bytes; its 16-bit count holds at most 65535|"
              "0|"
              "ByteBuffer.WriteInt: the buffer has no writer (it was closed)");
}

} // namespace
} // namespace velmor
