/*
 * Serialises values into a growing byte vector and reads them back from a contiguous block, with a
 * mode that decides which side is usable. Writers check the mode, encode into a small local array
 * and append it; readers move a position through the block. Integers and counts are little-endian
 * but floating-point values are big-endian, and both sides must keep that split. Strings carry a
 * 16-bit byte count, byte blocks a 32-bit one. There are no type tags, so values must be read in
 * the order they were written.
 */
#include "host/network/ByteBuffer.h"

#include <bit>
#include <limits>

#include <fmt/format.h>

namespace velmor {

namespace {

// Lowest byte first: 0x1234 becomes 34 12. Callers cast signed values to unsigned, so the shifts
// work on the plain bit pattern.
template <class T>
void StoreLE(std::uint8_t* p, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Highest byte first: 1.0f has the bits 0x3F800000 and is stored as 3F 80 00 00.
template <class T>
void StoreBE(std::uint8_t* p, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) p[sizeof(T) - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

ByteBuffer::ByteBuffer() = default;

// A present array, even an empty one, puts the buffer in read mode; without one the members keep
// their defaults. The read pointer is taken after the move because it must point into `stream`.
ByteBuffer::ByteBuffer(std::optional<ByteArray> data) {
    if (data) {
        stream = std::move(*data);
        m_ReadData = stream.data();
        m_ReadSize = stream.size();
        m_Mode = Mode::Read;
    }
}

// Reads the caller's memory without copying it, so that memory must outlive the view and whatever
// ReadStringView returns from it.
ByteBuffer ByteBuffer::View(const std::uint8_t* data, std::size_t size) {
    ByteBuffer b;
    b.m_ReadData = data;
    b.m_ReadSize = size;
    b.m_Mode = Mode::Read;
    return b;
}

// A moved vector keeps its heap block, so m_ReadData stays valid in the new owner.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : stream(std::move(other.stream)), m_ReadData(other.m_ReadData), m_ReadSize(other.m_ReadSize),
      m_ReadPosition(other.m_ReadPosition), m_Mode(other.m_Mode) {
    // Leaves the source closed, so using it later throws instead of reading through a pointer it
    // no longer owns.
    other.Close();
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // Without this test, a self-move would end in Close and lose the contents.
    if (this != &other) {
        stream = std::move(other.stream);
        m_ReadData = other.m_ReadData;
        m_ReadSize = other.m_ReadSize;
        m_ReadPosition = other.m_ReadPosition;
        m_Mode = other.m_Mode;
        other.Close();
    }
    return *this;
}

void ByteBuffer::RequireWriter(const char* op) const {
    if (m_Mode != Mode::Write)
        throw NullObjectError(fmt::format("ByteBuffer.{}: the buffer has no writer ({})", op,
                                          m_Mode == Mode::Closed ? "it was closed" : "it is in read mode"));
}

void ByteBuffer::ThrowUnreadable(std::size_t n, const char* op) const {
    // The mode is tested first, so a closed or writing buffer is reported as such and not as
    // having run out of data.
    if (m_Mode != Mode::Read)
        throw NullObjectError(fmt::format("ByteBuffer.{}: the buffer has no reader ({})", op,
                                          m_Mode == Mode::Closed ? "it was closed" : "it is in write mode"));
    throw EndOfDataError(fmt::format("ByteBuffer.{}: end of data (needs {} bytes, {} left)", op, n, Remaining()));
}

void ByteBuffer::Append(const void* p, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    stream.insert(stream.end(), bytes, bytes + n);
}

void ByteBuffer::WriteByte(std::uint8_t v) {
    RequireWriter("WriteByte");
    stream.push_back(v);
}

void ByteBuffer::WriteShort(std::uint16_t v) {
    RequireWriter("WriteShort");
    std::uint8_t b[2];
    StoreLE(b, v);
    Append(b, sizeof b);
}

void ByteBuffer::WriteInt(std::int32_t v) {
    RequireWriter("WriteInt");
    std::uint8_t b[4];
    StoreLE(b, static_cast<std::uint32_t>(v));
    Append(b, sizeof b);
}

void ByteBuffer::WriteLong(std::int64_t v) {
    RequireWriter("WriteLong");
    std::uint8_t b[8];
    StoreLE(b, static_cast<std::uint64_t>(v));
    Append(b, sizeof b);
}

void ByteBuffer::WriteFloat(float v) {
    RequireWriter("WriteFloat");
    std::uint8_t b[4];
    // Big-endian, unlike WriteInt; ReadFloat relies on it.
    StoreBE(b, std::bit_cast<std::uint32_t>(v));
    Append(b, sizeof b);
}

void ByteBuffer::WriteDouble(double v) {
    RequireWriter("WriteDouble");
    std::uint8_t b[8];
    StoreBE(b, std::bit_cast<std::uint64_t>(v));
    Append(b, sizeof b);
}

void ByteBuffer::WriteString(std::string_view v) {
    RequireWriter("WriteString");
    // Checked before anything is appended, so a refused string leaves the buffer as it was. The
    // count is in bytes, not characters: "hi" is written as 02 00 68 69.
    if (v.size() > MaxStringBytes)
        throw ArgumentOutOfRangeError(fmt::format(
            "ByteBuffer.WriteString: the string has {} UTF-8 bytes; its 16-bit count holds at most {}", v.size(),
            MaxStringBytes));
    std::uint8_t b[2];
    StoreLE(b, static_cast<std::uint16_t>(v.size()));
    Append(b, sizeof b);
    Append(v.data(), v.size());
}

void ByteBuffer::WriteBytes(std::span<const std::uint8_t> v) {
    RequireWriter("WriteBytes");
    // ReadCount takes the count as signed, so a larger one would come back negative.
    if (v.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw ArgumentOutOfRangeError("ByteBuffer.WriteBytes: more bytes than an int32 count can describe");
    std::uint8_t b[4];
    StoreLE(b, static_cast<std::uint32_t>(v.size()));
    Append(b, sizeof b);
    Append(v.data(), v.size());
}

void ByteBuffer::WriteBuffer(std::string_view v) {
    // WriteBytes checks again, but testing here makes the error name WriteBuffer.
    RequireWriter("WriteBuffer");
    WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
}

float ByteBuffer::ReadFloat() {
    return std::bit_cast<float>(LoadBE<std::uint32_t>(Take(4, "ReadFloat")));
}

double ByteBuffer::ReadDouble() {
    return std::bit_cast<double>(LoadBE<std::uint64_t>(Take(8, "ReadDouble")));
}

std::span<const std::uint8_t> ByteBuffer::TakeUpTo(std::size_t n) {
    // Clamps instead of throwing: asked for 5 bytes with 3 left, it returns 3 and stops at the
    // end. The span points into the block and is not a copy.
    const std::size_t k = std::min(n, Remaining());
    const std::uint8_t* p = m_ReadData + m_ReadPosition;
    m_ReadPosition += k;
    return {p, k};
}

// A truncated count throws, but a truncated text comes back shortened. The view is good only while
// the underlying bytes live; Close frees an owned block.
std::string_view ByteBuffer::ReadStringView() {
    const std::size_t count = LoadLE<std::uint16_t>(Take(2, "ReadString"));
    auto bytes = TakeUpTo(count);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::size_t ByteBuffer::ReadCount(const char* op) {
    const auto count = static_cast<std::int32_t>(LoadLE<std::uint32_t>(Take(4, op)));
    // The bytes FF FF FF FF read as -1 and are refused. Cast to size_t unchecked, they would turn
    // into a huge length.
    if (count < 0)
        throw ArgumentOutOfRangeError(fmt::format("ByteBuffer.{}: negative byte count {}", op, count));
    return static_cast<std::size_t>(count);
}

ByteArray ByteBuffer::ReadBytes() {
    // The count is cut to what is left before the array is built, so a large count in a short
    // message cannot cause a large allocation.
    auto bytes = TakeUpTo(ReadCount("ReadBytes"));
    return ByteArray(bytes.begin(), bytes.end());
}

std::string ByteBuffer::ReadBuffer() {
    auto bytes = TakeUpTo(ReadCount("ReadBuffer"));
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Returns a copy, so writing can go on afterwards. A buffer in read mode is refused, although it
// may hold bytes.
ByteArray ByteBuffer::ToBytes() const {
    RequireWriter("ToBytes");
    return stream;
}

void ByteBuffer::Flush() const {
    // Writes go straight into the vector, so there is nothing to push out; only the mode is
    // checked.
    RequireWriter("Flush");
}

void ByteBuffer::Close() noexcept {
    // Swapping with an empty array releases the memory, where clear() would keep the capacity.
    // Memory behind a View is only forgotten, not freed. Closing twice is harmless.
    ByteArray().swap(stream);
    m_ReadData = nullptr;
    m_ReadSize = 0;
    m_ReadPosition = 0;
    m_Mode = Mode::Closed;
}

} // namespace velmor
