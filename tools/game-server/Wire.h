#pragma once
// The game server's side of the wire: frame layout, message ids and the few body encodings it
// writes. Kept apart from the host's ByteBuffer on purpose, so the tests compare two
// independent implementations of the same encoding.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gameserver {

using Bytes = std::vector<std::uint8_t>;

// Message ids the server answers (client to server) and sends (server to client).
enum MessageId : std::uint16_t {
    Echo = 1,         // reply: the same payload
    Login = 2,        // body: String name; reply id 2: Int status, Long user id, String text, Float, Double
    Push = 3,         // body: Int count, Short id; the server sends count messages <id>: Int i, String "push"
    CloseRequest = 4, // the server closes the connection after what it has queued
    Raw = 5,          // body: Bytes; the server writes exactly those bytes, unframed, in one write
    Stream = 6,       // body: Int count [, Short frame bytes]; count messages 1001 (Int i, String "hello",
                      // or a longer string of 'x' filling the frame), then 1002 (Int count)
    SplitMode = 10,   // body: Byte on; frames go out one byte per write from now on
    ZeroFrame = 11,   // the server writes 00 00 (a frame with an empty payload)
    DropMidFrame = 12,// the server writes half of a frame, then closes the connection
    ResetRequest = 13,// the server aborts the connection (TCP reset)
    Sessions = 14,    // reply id 14: Int number of open connections
    CountsRequest = 15, // reply id 15: Long messages received, Long sent, over every connection so far

    Hello = 1000,     // sent at once on accept with --greet: String "hello"
    StreamItem = 1001,
    StreamEnd = 1002,
};

struct Writer {
    Bytes out;
    void Byte(std::uint8_t v) { out.push_back(v); }
    void Short(std::uint16_t v) { Le(v, 2); }
    void Int(std::int32_t v) { Le(static_cast<std::uint32_t>(v), 4); }
    void Long(std::int64_t v) { Le(static_cast<std::uint64_t>(v), 8); }
    void Float(float v) { Be(std::bit_cast<std::uint32_t>(v), 4); }
    void Double(double v) { Be(std::bit_cast<std::uint64_t>(v), 8); }
    void String(std::string_view s) {
        Short(static_cast<std::uint16_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Be(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
};

// Reads the little-endian values the server accepts; a short read yields `ok == false`.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t pos = 0;
    bool ok = true;
    std::uint64_t Le(int k) {
        if (n - pos < std::size_t(k)) { ok = false; pos = n; return 0; }
        std::uint64_t v = 0;
        for (int i = 0; i < k; ++i) v |= std::uint64_t(p[pos + i]) << (8 * i);
        pos += k;
        return v;
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Le(1)); }
    std::uint16_t Short() { return static_cast<std::uint16_t>(Le(2)); }
    std::int32_t Int() { return static_cast<std::int32_t>(Le(4)); }
    std::string_view String() {
        std::size_t len = Short();
        len = std::min(len, n - pos);
        std::string_view s(reinterpret_cast<const char*>(p + pos), len);
        pos += len;
        return s;
    }
    Bytes Blob() {
        std::int32_t len = Int();
        if (len < 0) { ok = false; return {}; }
        std::size_t k = std::min<std::size_t>(std::size_t(len), n - pos);
        Bytes b(p + pos, p + pos + k);
        pos += k;
        return b;
    }
};

// A whole frame: uint16 little-endian payload length, then the payload.
inline Bytes Frame(const Bytes& payload) {
    Bytes f;
    f.reserve(payload.size() + 2);
    f.push_back(static_cast<std::uint8_t>(payload.size()));
    f.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

} // namespace gameserver
