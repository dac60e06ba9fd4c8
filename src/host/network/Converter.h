#pragma once
// Converter: byte-order conversions of single values. GetBigEndian reverses the bytes on a
// little-endian machine and leaves them on a big-endian one; GetLittleEndian the other way
// round. Floating-point values are reversed through their IEEE 754 bytes. Nothing in the host
// needs these (ByteBuffer encodes explicitly); they are kept for native callers.
#include <bit>
#include <cstdint>

namespace velmor {

class Converter {
public:
    static std::int32_t GetBigEndian(std::int32_t v) { return Big(v); }
    static std::uint16_t GetBigEndian(std::uint16_t v) { return Big(v); }
    static std::uint32_t GetBigEndian(std::uint32_t v) { return Big(v); }
    static std::int64_t GetBigEndian(std::int64_t v) { return Big(v); }
    static double GetBigEndian(double v) { return Big(v); }
    static float GetBigEndian(float v) {
        return Little ? std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(v))) : v;
    }

    static std::int32_t GetLittleEndian(std::int32_t v) { return LittleOrder(v); }
    static std::uint32_t GetLittleEndian(std::uint32_t v) { return LittleOrder(v); }
    static std::uint16_t GetLittleEndian(std::uint16_t v) { return LittleOrder(v); }
    static double GetLittleEndian(double v) { return LittleOrder(v); }

private:
    static constexpr bool Little = std::endian::native == std::endian::little;

    template <class T>
    static T Big(T v) { return Little ? swapByteOrder(v) : v; }
    template <class T>
    static T LittleOrder(T v) { return Little ? v : swapByteOrder(v); }

    static std::int32_t swapByteOrder(std::int32_t v) {
        return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
    }
    static std::int64_t swapByteOrder(std::int64_t v) {
        return static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(v)));
    }
    static std::uint16_t swapByteOrder(std::uint16_t v) { return __builtin_bswap16(v); }
    static std::uint32_t swapByteOrder(std::uint32_t v) { return __builtin_bswap32(v); }
    static double swapByteOrder(double v) {
        return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<std::uint64_t>(v)));
    }
};

} // namespace velmor
