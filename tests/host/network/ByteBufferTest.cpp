// Encodings byte for byte, read-mode edge cases, and the errors of the wrong mode.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "host/network/ByteBuffer.h"
#include "host/network/Converter.h"

namespace velmor {
namespace {

// Checks ByteBuffer and Converter directly in C++, without the script layer. Encodings are
// compared with literal bytes by running a write on a fresh buffer, and decodings start from
// literal bytes, so an error made alike in both directions still shows. A buffer made without data
// writes, and one made from bytes reads. Three error types are told apart: EndOfDataError for
// missing bytes, ArgumentOutOfRangeError for bad sizes, and NullObjectError for the wrong mode or
// a closed buffer.
ByteArray Written(const std::function<void(ByteBuffer&)>& write) {
    ByteBuffer b;
    write(b);
    return b.ToBytes();
}

// The write runs on an empty buffer, so bytes is the whole output, count prefix included; name
// identifies the case when it fails.
struct WriteCase {
    const char* name;
    std::function<void(ByteBuffer&)> write;
    ByteArray bytes;
};

TEST(ByteBufferEncoding, EachWriteProducesItsWireBytes) {
    // Integers and counts go out lowest byte first, Float and Double highest byte first: -2.5f has
    // the bits C0200000 and is written C0 20 00 00. A String has a two-byte count, Bytes and
    // Buffer a four-byte one. The Buffer case passes an explicit length of 3, since a plain
    // literal would end at its zero byte.
    const WriteCase cases[] = {
        {"Byte", [](ByteBuffer& b) { b.WriteByte(0xAB); }, {0xAB}},
        {"Short 0x1234", [](ByteBuffer& b) { b.WriteShort(0x1234); }, {0x34, 0x12}},
        {"Short 65535", [](ByteBuffer& b) { b.WriteShort(0xFFFF); }, {0xFF, 0xFF}},
        {"Int 1", [](ByteBuffer& b) { b.WriteInt(1); }, {0x01, 0x00, 0x00, 0x00}},
        {"Int -2", [](ByteBuffer& b) { b.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"Long 0x0102030405060708", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"Long min", [](ByteBuffer& b) { b.WriteLong(std::numeric_limits<std::int64_t>::min()); },
         {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"Float 1.0 is big-endian", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
        {"Float -2.5", [](ByteBuffer& b) { b.WriteFloat(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
        {"Double 1.0 is big-endian", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"String ab", [](ByteBuffer& b) { b.WriteString("ab"); }, {0x02, 0x00, 0x61, 0x62}},
        {"String empty", [](ByteBuffer& b) { b.WriteString(""); }, {0x00, 0x00}},
        {"String counts UTF-8 bytes", [](ByteBuffer& b) { b.WriteString("\xC3\xA9"); }, {0x02, 0x00, 0xC3, 0xA9}},
        {"Bytes", [](ByteBuffer& b) { b.WriteBytes(ByteArray{1, 2, 3}); }, {0x03, 0, 0, 0, 1, 2, 3}},
        {"Bytes empty", [](ByteBuffer& b) { b.WriteBytes(ByteArray{}); }, {0, 0, 0, 0}},
        {"Buffer", [](ByteBuffer& b) { b.WriteBuffer(std::string("x\0y", 3)); }, {0x03, 0, 0, 0, 'x', 0, 'y'}},
        {"Writes append in order", [](ByteBuffer& b) { b.WriteShort(1); b.WriteShort(2); }, {0x01, 0x00, 0x02, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.bytes) << c.name;
}

TEST(ByteBufferEncoding, ReadsDecodeTheSameBytes) {
    // These are 42 bytes back to back: 27 for the six numbers, then 4, 6 and 5 for the String, the
    // Bytes and the Buffer with their counts. A read of the wrong width would shift the values
    // behind it.
    ByteBuffer b(ByteArray{0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02,
                           0x01, 0xC0, 0x20, 0x00, 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0xC3, 0xA9,
                           0x02, 0, 0, 0, 7, 8, 0x01, 0, 0, 0, 'z'});
    EXPECT_EQ(b.ReadByte(), 0xAB);
    EXPECT_EQ(b.ReadShort(), 0x1234);
    EXPECT_EQ(b.ReadInt(), -2);
    EXPECT_EQ(b.ReadLong(), 0x0102030405060708);
    EXPECT_EQ(b.ReadFloat(), -2.5f);
    EXPECT_EQ(b.ReadDouble(), 1.0);
    EXPECT_EQ(b.ReadString(), "\xC3\xA9");
    EXPECT_EQ(b.ReadBytes(), (ByteArray{7, 8}));
    EXPECT_EQ(b.ReadBuffer(), "z");
    // Nothing may be left before the final read, so the error below comes from the end of the data
    // and not from a value cut short.
    EXPECT_EQ(b.Remaining(), 0u);
    EXPECT_THROW(b.ReadByte(), EndOfDataError);
}

TEST(ByteBufferEncoding, RoundTripsExtremeValues) {
    ByteBuffer w;
    w.WriteInt(std::numeric_limits<std::int32_t>::min());
    w.WriteLong(std::numeric_limits<std::int64_t>::max());
    // The smallest positive float has only its lowest bit set, so a misplaced byte or a flush to
    // zero would change it.
    w.WriteFloat(std::numeric_limits<float>::denorm_min());
    w.WriteDouble(-0.0);
    w.WriteDouble(std::numeric_limits<double>::infinity());
    w.WriteString(std::string(ByteBuffer::MaxStringBytes, 'q'));
    ByteBuffer r(w.ToBytes());
    EXPECT_EQ(r.ReadInt(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(r.ReadLong(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(r.ReadFloat(), std::numeric_limits<float>::denorm_min());
    const double negativeZero = r.ReadDouble();
    // -0.0 compares equal to 0.0, so the sign has to be checked separately.
    EXPECT_TRUE(negativeZero == 0.0 && std::signbit(negativeZero));
    EXPECT_EQ(r.ReadDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.ReadString().size(), ByteBuffer::MaxStringBytes);
}

TEST(ByteBufferRead, EdgeCasesOfTheReadOperations) {
    EXPECT_EQ(ByteBuffer(ByteArray{0xFF, 0xFF}).ReadShort(), 65535) << "unsigned, not -1";

    const ByteArray one{0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ByteBuffer(one).ReadDouble(), 1.0);
    // Lowest byte first, 3F F0 gives 0x3F + 0xF0 * 256 = 0xF03F, while the Double above takes the
    // same bytes highest first.
    EXPECT_EQ(ByteBuffer(one).ReadLong(), 0xF03F) << "the same bytes read as a little-endian integer";

    // The count says 3 and one byte follows. Only the body is cut down like this; a count that is
    // itself incomplete throws, as FailuresAreTyped checks.
    ByteBuffer shortBytes(ByteArray{0x03, 0x00, 0x00, 0x00, 0x41});
    EXPECT_EQ(shortBytes.ReadBytes(), ByteArray{0x41}) << "a count beyond the data returns what is left";

    EXPECT_EQ(ByteBuffer(ByteArray{0x05, 0x00, 'a', 'b'}).ReadString(), "ab");
    EXPECT_EQ(ByteBuffer(ByteArray{0x04, 0, 0, 0, 'a'}).ReadBuffer(), "a");
    EXPECT_EQ(ByteBuffer(ByteArray{0x00, 0x00}).ReadString(), "");

    // Reading the view moves past the count and the text just as ReadString does, so the next read
    // gets the byte behind them.
    ByteBuffer view(ByteArray{0x02, 0x00, 'h', 'i', 0x01});
    EXPECT_EQ(view.ReadStringView(), "hi");
    EXPECT_EQ(view.ReadByte(), 0x01);
}

TEST(ByteBufferRead, FailuresAreTyped) {
    EXPECT_THROW(ByteBuffer(ByteArray{1, 2, 3}).ReadInt(), EndOfDataError);
    EXPECT_THROW(ByteBuffer(ByteArray{}).ReadByte(), EndOfDataError);
    EXPECT_THROW(ByteBuffer(ByteArray{1}).ReadString(), EndOfDataError) << "the count itself is cut off";
    EXPECT_THROW(ByteBuffer(ByteArray{1, 0, 0}).ReadBytes(), EndOfDataError);
    // The parentheses make seven zero bytes, one fewer than a Double needs; braces would list the
    // two bytes 7 and 0.
    EXPECT_THROW(ByteBuffer(ByteArray(7, 0)).ReadDouble(), EndOfDataError);
    // The count is signed: FF FF FF FF is -1, and 00 00 00 80 below is the lowest 32-bit value. A
    // negative count is refused, unlike a positive one that is merely larger than the data.
    EXPECT_THROW(ByteBuffer(ByteArray{0xFF, 0xFF, 0xFF, 0xFF, 1}).ReadBytes(), ArgumentOutOfRangeError);
    EXPECT_THROW(ByteBuffer(ByteArray{0x00, 0x00, 0x00, 0x80}).ReadBuffer(), ArgumentOutOfRangeError);

    ByteBuffer partial(ByteArray{0x01, 0x02, 0x03});
    EXPECT_EQ(partial.ReadShort(), 0x0201);
    EXPECT_THROW(partial.ReadShort(), EndOfDataError);
    EXPECT_EQ(partial.ReadByte(), 0x03) << "a failed read consumes nothing";
}

TEST(ByteBufferModes, WrongModeAndClosedBuffersFailWithNullObject) {
    // ToBytes and Flush belong to the writing side, so a reading buffer refuses them like any
    // write.
    ByteBuffer reading(ByteArray{1, 2, 3, 4});
    EXPECT_THROW(reading.WriteByte(1), NullObjectError);
    EXPECT_THROW(reading.WriteString("x"), NullObjectError);
    EXPECT_THROW(reading.WriteBuffer("x"), NullObjectError);
    EXPECT_THROW(reading.ToBytes(), NullObjectError);
    EXPECT_THROW(reading.Flush(), NullObjectError);

    ByteBuffer writing;
    writing.WriteInt(7);
    EXPECT_THROW(writing.ReadByte(), NullObjectError);
    EXPECT_THROW(writing.ReadString(), NullObjectError);
    EXPECT_THROW(writing.ReadBytes(), NullObjectError);
    EXPECT_NO_THROW(writing.Flush());

    // An explicit nullopt selects write mode, the counterpart of New(nil) in the scripts.
    ByteBuffer noData{std::nullopt};
    EXPECT_TRUE(noData.IsWriteMode());

    // Once closed, both former modes behave alike: reads, writes and ToBytes are refused, and a
    // second Close does nothing harmful. The loop goes over pointers because a braced list of
    // buffers would hold copies.
    for (ByteBuffer* b : {&reading, &writing}) {
        b->Close();
        EXPECT_TRUE(b->IsClosed());
        EXPECT_THROW(b->ReadInt(), NullObjectError);
        EXPECT_THROW(b->WriteInt(1), NullObjectError);
        EXPECT_THROW(b->ToBytes(), NullObjectError);
        EXPECT_NO_THROW(b->Close());
    }

    // The data moves to the target, and the source then fails like a buffer without a reader
    // instead of reading stale bytes.
    ByteBuffer moved(ByteArray{1});
    ByteBuffer target(std::move(moved));
    EXPECT_THROW(moved.ReadByte(), NullObjectError);
    EXPECT_EQ(target.ReadByte(), 1);
}

TEST(ByteBufferWrite, ToBytesCopiesAndTheBufferStaysUsable) {
    ByteBuffer b;
    EXPECT_TRUE(b.ToBytes().empty());
    b.WriteByte(1);
    // The copy is held across the next write to show that it does not follow the buffer. Calling
    // ToBytes twice also shows that it does not empty the buffer.
    const ByteArray first = b.ToBytes();
    EXPECT_EQ(first, b.ToBytes());
    b.WriteByte(2);
    EXPECT_EQ(first, ByteArray{1});
    EXPECT_EQ(b.ToBytes(), (ByteArray{1, 2}));
}

TEST(ByteBufferWrite, StringLongerThanItsCountIsRefusedWhole) {
    ByteBuffer b;
    b.WriteByte(9);
    // The size has to be checked before the count is written: 65536 needs 17 bits, and its low 16
    // bits alone would announce an empty string.
    EXPECT_THROW(b.WriteString(std::string(ByteBuffer::MaxStringBytes + 1, 'x')), ArgumentOutOfRangeError);
    EXPECT_EQ(b.ToBytes(), ByteArray{9}) << "nothing of the refused string was written";
    b.WriteString(std::string(ByteBuffer::MaxStringBytes, 'x'));
    const ByteArray bytes = b.ToBytes();
    // The byte 9, a two-byte count and the text make 1 + 2 + 65535 = 65538 bytes. The count then
    // reads FF FF, the largest value it can hold.
    ASSERT_EQ(bytes.size(), 1u + 2u + ByteBuffer::MaxStringBytes);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xFF);
}

TEST(ConverterTest, ReversesOnLittleEndianMachines) {
    // On a big-endian host the two directions would trade places and the numbers below would be
    // wrong, so such a build stops here.
    static_assert(std::endian::native == std::endian::little, "these expectations are for little-endian hosts");
    // 1 is stored as 01 00 00 00 on this host; the same bytes taken highest first are 0x01000000,
    // which is 1 << 24.
    EXPECT_EQ(Converter::GetBigEndian(std::int32_t{1}), std::int32_t{1} << 24);
    EXPECT_EQ(Converter::GetLittleEndian(std::int32_t{1}), 1);
    EXPECT_EQ(Converter::GetBigEndian(std::uint16_t{0x1234}), 0x3412);
    EXPECT_EQ(Converter::GetLittleEndian(std::uint16_t{0x1234}), 0x1234);
    EXPECT_EQ(Converter::GetBigEndian(std::uint32_t{0x11223344}), 0x44332211u);
    EXPECT_EQ(Converter::GetLittleEndian(std::uint32_t{0x11223344}), 0x11223344u);
    EXPECT_EQ(Converter::GetBigEndian(std::int64_t{0x0102030405060708}), std::int64_t{0x0807060504030201});
    // A reversed double is an unrelated number, so its bits are compared: 1.0 is 3FF0000000000000,
    // and its bytes reversed end in F03F.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Converter::GetBigEndian(1.0)), 0x000000000000F03Fu);
    EXPECT_EQ(Converter::GetLittleEndian(1.0), 1.0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Converter::GetBigEndian(1.0f)), 0x0000803Fu);
    EXPECT_EQ(Converter::GetBigEndian(Converter::GetBigEndian(-3.75)), -3.75);
}

} // namespace
} // namespace velmor
