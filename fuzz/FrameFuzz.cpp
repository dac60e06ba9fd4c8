// Fuzz entry point for the receive path: frame extraction and ByteBuffer reads.
//
// Input: byte 0 seeds how the rest is cut into feeds (as TCP would cut it into reads). The rest
// is the received stream. Checks, aborting on any difference:
//  - FrameCutter delivers exactly the frames, in order, and keeps exactly the tail that a plain
//    re-scan of the whole accumulated stream (the reference below) gives, for any feed sizes;
//  - read in place as the socket client reads (Space, Commit, Take at chosen feeds), the taken
//    blocks are exactly those frames in their wire form, and the same tail stays pending;
//  - every payload, read as a message, raises only the typed read errors, and every value read
//    whole re-encodes to the very bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "host/network/ByteBuffer.h"
#include "host/network/FrameCutter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const char* what) {
    (void)what;
    __builtin_trap();
}

// The accumulator as the plain algorithm describes it: append, re-scan from the start while
// more than 2 bytes remain, keep the unconsumed tail.
struct ReferenceCutter {
    Bytes mem;
    void Feed(std::span<const std::uint8_t> data, std::vector<Bytes>& frames) {
        mem.insert(mem.end(), data.begin(), data.end());
        std::size_t pos = 0;
        while (mem.size() - pos > 2) {
            const std::size_t length = mem[pos] | (std::size_t(mem[pos + 1]) << 8);
            if (mem.size() - pos - 2 < length) break;
            frames.emplace_back(mem.begin() + pos + 2, mem.begin() + pos + 2 + length);
            pos += 2 + length;
        }
        mem.erase(mem.begin(), mem.begin() + pos);
    }
};

// Reads the payload as a message: id, then values chosen by the payload's own bytes.
void ReadMessage(const Bytes& payload) {
    velmor::ByteBuffer in{Bytes(payload)};
    std::size_t choice = 0;
    try {
        in.ReadShort();
        for (int step = 0; step < 64 && in.Remaining() > 0; ++step) {
            const std::size_t before = payload.size() - in.Remaining();
            const std::uint8_t op = payload[(choice++ * 7) % payload.size()] % 9;
            velmor::ByteBuffer out;
            bool whole = true; // false when a count promised more bytes than were left
            switch (op) {
            case 0: out.WriteByte(in.ReadByte()); break;
            case 1: out.WriteShort(in.ReadShort()); break;
            case 2: out.WriteInt(in.ReadInt()); break;
            case 3: out.WriteLong(in.ReadLong()); break;
            case 4: out.WriteFloat(in.ReadFloat()); break;
            case 5: out.WriteDouble(in.ReadDouble()); break;
            case 6: {
                const std::size_t count = in.Remaining() >= 2 ? payload[before] | (payload[before + 1] << 8) : 0;
                const std::string s = in.ReadString();
                whole = s.size() == count;
                out.WriteString(s);
                break;
            }
            case 7: {
                const velmor::ByteArray b = in.ReadBytes();
                whole = b.size() == std::size_t(payload[before]) + (std::size_t(payload[before + 1]) << 8) +
                                        (std::size_t(payload[before + 2]) << 16) + (std::size_t(payload[before + 3]) << 24);
                out.WriteBytes(b);
                break;
            }
            default: {
                const std::string b = in.ReadBuffer();
                whole = b.size() == std::size_t(payload[before]) + (std::size_t(payload[before + 1]) << 8) +
                                        (std::size_t(payload[before + 2]) << 16) + (std::size_t(payload[before + 3]) << 24);
                out.WriteBuffer(b);
                break;
            }
            }
            const std::size_t after = payload.size() - in.Remaining();
            if (after < before || after > payload.size()) Fail("position moved outside the data");
            if (whole) {
                const Bytes encoded = out.ToBytes();
                if (encoded.size() != after - before ||
                    !std::equal(encoded.begin(), encoded.end(), payload.begin() + before))
                    Fail("a value did not re-encode to the bytes it was read from");
            }
        }
    } catch (const velmor::EndOfDataError&) {
    } catch (const velmor::ArgumentOutOfRangeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint32_t cut = data[0] * 2654435761u + 1;
    std::span<const std::uint8_t> stream(data + 1, size - 1);

    velmor::FrameCutter cutter, inPlace;
    ReferenceCutter reference;
    std::vector<Bytes> frames, expected;
    Bytes taken, expectedWire;
    std::uint32_t takenFrames = 0;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        cut ^= cut << 13;
        cut ^= cut >> 17;
        cut ^= cut << 5;
        // Mostly small feeds, sometimes a whole read's worth.
        const std::size_t n = std::min<std::size_t>(stream.size() - pos, (cut & 7) == 0 ? 8192 : 1 + cut % 13);
        const auto feed = stream.subspan(pos, n);
        cutter.Feed(feed, [&](std::span<const std::uint8_t> p) { frames.emplace_back(p.begin(), p.end()); });
        const std::size_t before = expected.size();
        reference.Feed(feed, expected);
        if (frames != expected) Fail("frames differ from the reference");
        if (cutter.Pending() != reference.mem.size()) Fail("pending tail differs from the reference");
        for (std::size_t i = before; i < expected.size(); ++i) {
            expectedWire.push_back(static_cast<std::uint8_t>(expected[i].size()));
            expectedWire.push_back(static_cast<std::uint8_t>(expected[i].size() >> 8));
            expectedWire.insert(expectedWire.end(), expected[i].begin(), expected[i].end());
        }
        const std::span<std::uint8_t> space = inPlace.Space(n + (cut >> 8) % 5, 1 + (cut >> 12) % 64);
        std::memcpy(space.data(), feed.data(), n);
        if (inPlace.Commit(n) != velmor::FrameCutter::NoShortFrame) Fail("no minimum, no short frame");
        if ((cut >> 20) % 3 == 0) {
            velmor::FrameRun run = inPlace.Take((cut >> 4) % 100);
            taken.insert(taken.end(), run.bytes.begin(), run.bytes.end());
            takenFrames += run.count;
        }
        if (inPlace.CutBytes() + inPlace.Pending() + taken.size() != expectedWire.size() + reference.mem.size())
            Fail("in-place bytes held differ from the reference");
        pos += n;
    }
    velmor::FrameRun last = inPlace.Take(0);
    taken.insert(taken.end(), last.bytes.begin(), last.bytes.end());
    takenFrames += last.count;
    if (taken != expectedWire || takenFrames != expected.size()) Fail("in-place frames differ from the reference");
    if (inPlace.Pending() != reference.mem.size()) Fail("in-place tail differs from the reference");
    for (const Bytes& frame : frames)
        if (!frame.empty()) ReadMessage(frame);
    return 0;
}
