#pragma once
// ByteBuffer: the body of every socket message. A buffer is in one of two modes, fixed at
// construction: write mode appends encoded values to a growable stream; read mode decodes
// values from a byte array, front to back. Encodings (identical both ways, independent of the
// machine's byte order):
//   integers (Short/Int/Long)  little-endian, two's complement; Byte is one byte
//   Float/Double               the IEEE 754 bytes, big-endian
//   String                     uint16 LE byte count + the UTF-8 bytes (passed through unchanged)
//   Bytes/Buffer               int32 LE byte count + the raw bytes
// Errors: using the wrong mode or a closed buffer throws NullObjectError; a fixed-width read
// (and the count of String/Bytes/Buffer) past the end throws EndOfDataError; a count larger
// than the bytes left returns what is left; a negative Bytes/Buffer count throws
// ArgumentOutOfRangeError. Not thread-safe; a buffer is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/network/NetworkErrors.h"

namespace velmor {

using ByteArray = std::vector<std::uint8_t>;

class ByteBuffer {
public:
    // Largest byte count a String's 16-bit count can describe.
    static constexpr std::size_t MaxStringBytes = 0xFFFF;

    // An empty buffer in write mode.
    ByteBuffer();
    // Read mode over `data`, which the buffer takes over (moved, not copied); with no data,
    // write mode as above.
    explicit ByteBuffer(std::optional<ByteArray> data);
    // Read mode over bytes the buffer does not own: the caller keeps them alive and unchanged
    // for as long as the buffer is used (the socket client keeps a read's messages in one block
    // that the buffers share).
    static ByteBuffer View(const std::uint8_t* data, std::size_t size);

    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    // A moved-from buffer is closed.
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // Write mode: each appends its encoding at the end.
    void WriteByte(std::uint8_t v);
    void WriteShort(std::uint16_t v);
    void WriteInt(std::int32_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // Throws ArgumentOutOfRangeError (and writes nothing) when `v` has more than 65535 bytes.
    void WriteString(std::string_view v);
    void WriteBytes(std::span<const std::uint8_t> v);
    // Same encoding as WriteBytes, from a raw byte string.
    void WriteBuffer(std::string_view v);

    // Read mode: each decodes at the position and advances past what it consumed.
    std::uint8_t ReadByte() { return *Take(1, "ReadByte"); }
    std::uint16_t ReadShort() { return LoadLE<std::uint16_t>(Take(2, "ReadShort")); }
    std::int32_t ReadInt() { return static_cast<std::int32_t>(LoadLE<std::uint32_t>(Take(4, "ReadInt"))); }
    std::int64_t ReadLong() { return static_cast<std::int64_t>(LoadLE<std::uint64_t>(Take(8, "ReadLong"))); }
    float ReadFloat();
    double ReadDouble();
    std::string ReadString() { return std::string(ReadStringView()); }
    // ReadString without the copy: the view stays valid until the buffer is closed or
    // destroyed (read-mode bytes never move, not even when the buffer itself is moved).
    std::string_view ReadStringView();
    ByteArray ReadBytes();
    std::string ReadBuffer();

    // Write mode: a new array holding every byte written so far. The buffer stays usable.
    ByteArray ToBytes() const;
    // Write mode: nothing is held back, so this only checks the mode.
    void Flush() const;
    // Releases the bytes it owns. Every later operation throws NullObjectError. Closing twice
    // is harmless.
    void Close() noexcept;

    bool IsReadMode() const { return m_Mode == Mode::Read; }
    bool IsWriteMode() const { return m_Mode == Mode::Write; }
    bool IsClosed() const { return m_Mode == Mode::Closed; }
    // Read mode: bytes behind the position. Write mode: bytes written. Closed: 0.
    std::size_t Remaining() const {
        return m_Mode == Mode::Read ? m_ReadSize - m_ReadPosition : m_Mode == Mode::Write ? stream.size() : 0;
    }

private:
    enum class Mode : std::uint8_t { Write, Read, Closed };

    template <class T>
    static T LoadLE(const std::uint8_t* p) {
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(T(p[i]) << (8 * i));
        return v;
    }
    template <class T>
    static T LoadBE(const std::uint8_t* p) {
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | p[i]);
        return v;
    }

    // Read mode only: the next n bytes, advancing past them; throws when fewer are left.
    const std::uint8_t* Take(std::size_t n, const char* op) {
        if (m_Mode != Mode::Read || m_ReadSize - m_ReadPosition < n) [[unlikely]]
            ThrowUnreadable(n, op);
        const std::uint8_t* p = m_ReadData + m_ReadPosition;
        m_ReadPosition += n;
        return p;
    }
    // Read mode only: up to n bytes (fewer when the data ends first), advancing past them.
    std::span<const std::uint8_t> TakeUpTo(std::size_t n);
    [[noreturn]] void ThrowUnreadable(std::size_t n, const char* op) const;
    // Throws NullObjectError unless the buffer is in write mode.
    void RequireWriter(const char* op) const;
    void Append(const void* p, std::size_t n);
    // The int32 count in front of Bytes/Buffer; throws on a negative count.
    std::size_t ReadCount(const char* op);

    ByteArray stream;                       // write mode: the bytes written; read mode: owned bytes, if any
    const std::uint8_t* m_ReadData = nullptr; // read mode: the bytes being decoded
    std::size_t m_ReadSize = 0;
    std::size_t m_ReadPosition = 0;         // read mode: offset of the next byte to decode
    Mode m_Mode = Mode::Write;
};

} // namespace velmor
