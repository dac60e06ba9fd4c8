#pragma once
// FrameCutter: the receive accumulator of the socket client. It cuts a TCP byte stream into
// frames (uint16 little-endian payload length, then the payload) and keeps the bytes that do
// not yet make a whole frame for the next Feed.
//
// A frame is cut only while more than 2 bytes remain, so an empty-payload frame ("00 00") that
// ends the data waits until at least one more byte arrives behind it. The pending tail is
// therefore nothing, one byte, a lone length field, or a length field with part of its payload.
//
// Bytes are copied only when a frame straddles two feeds; whole frames inside one feed are
// handed out as views into the caller's data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmor {

class FrameCutter {
public:
    static constexpr std::size_t LengthFieldSize = 2;
    static constexpr std::size_t MaxPayload = 0xFFFF;

    // Calls onFrame(std::span<const std::uint8_t> payload) for every whole frame, in stream
    // order. The span is valid only during the call. If onFrame throws, the exception
    // propagates and the pending bytes are unspecified: Clear() before feeding again.
    template <class OnFrame>
    void Feed(std::span<const std::uint8_t> data, OnFrame&& onFrame) {
        std::size_t pos = 0;
        if (!m_Tail.empty()) {
            pos = CompleteTail(data, onFrame);
            if (!m_Tail.empty()) return; // every byte went into the tail
        }
        const std::uint8_t* p = data.data();
        const std::size_t n = data.size();
        while (n - pos > LengthFieldSize) {
            const std::size_t length = ReadLength(p + pos);
            if (n - pos - LengthFieldSize < length) break;
            onFrame(std::span<const std::uint8_t>(p + pos + LengthFieldSize, length));
            pos += LengthFieldSize + length;
        }
        m_Tail.assign(p + pos, p + n);
    }

    // The same cut, handed out as regions of whole frames in their wire form (length field and
    // payload): onFrames(std::span<const std::uint8_t> frames, std::size_t count) gets `count`
    // frames back to back, as few calls as possible (one per feed in the common case, so the
    // caller copies a region at once). A frame completed from the pending bytes comes as a region
    // of its own. A frame whose payload is shorter than `minPayload` is left out of the regions:
    // the region before it is handed out first, then onShort(payload) is called. Spans are valid
    // only during the call; a throwing callback leaves the pending bytes unspecified, as in Feed.
    template <class OnFrames, class OnShort>
    void FeedFrames(std::span<const std::uint8_t> data, std::size_t minPayload, OnFrames&& onFrames,
                    OnShort&& onShort) {
        std::size_t pos = 0;
        if (!m_Tail.empty()) {
            auto onTailFrame = [&](std::span<const std::uint8_t> payload) {
                if (payload.size() < minPayload) return onShort(payload);
                onFrames(std::span<const std::uint8_t>(payload.data() - LengthFieldSize, payload.size() + LengthFieldSize),
                         std::size_t{1});
            };
            pos = CompleteTail(data, onTailFrame);
            if (!m_Tail.empty()) return;
        }
        const std::uint8_t* p = data.data();
        const std::size_t n = data.size();
        std::size_t start = pos, count = 0;
        while (n - pos > LengthFieldSize) {
            const std::size_t length = ReadLength(p + pos);
            if (n - pos - LengthFieldSize < length) break;
            if (length < minPayload) {
                if (count) onFrames(std::span<const std::uint8_t>(p + start, pos - start), count);
                onShort(std::span<const std::uint8_t>(p + pos + LengthFieldSize, length));
                count = 0;
                start = pos + LengthFieldSize + length;
            } else {
                ++count;
            }
            pos += LengthFieldSize + length;
        }
        if (count) onFrames(std::span<const std::uint8_t>(p + start, pos - start), count);
        m_Tail.assign(p + pos, p + n);
    }

    // Drops the pending bytes (a new connection starts with an empty accumulator).
    void Clear() { m_Tail.clear(); }
    // Bytes received and not yet cut as whole frames.
    std::size_t Pending() const { return m_Tail.size(); }

private:
    static std::size_t ReadLength(const std::uint8_t* p) { return std::size_t(p[0]) | (std::size_t(p[1]) << 8); }

    // Moves just enough of `data` into the tail to finish the frame it begins and delivers it.
    // Returns the offset in `data` where in-place cutting continues; the tail is then empty,
    // unless all of `data` was absorbed without finishing the frame.
    template <class OnFrame>
    std::size_t CompleteTail(std::span<const std::uint8_t> data, OnFrame& onFrame) {
        std::size_t pos = 0;
        while (m_Tail.size() < LengthFieldSize && pos < data.size()) m_Tail.push_back(data[pos++]);
        if (m_Tail.size() < LengthFieldSize) return pos;
        const std::size_t frameSize = LengthFieldSize + ReadLength(m_Tail.data());
        const std::size_t take = std::min(frameSize - m_Tail.size(), data.size() - pos);
        m_Tail.insert(m_Tail.end(), data.begin() + pos, data.begin() + pos + take);
        pos += take;
        // The frame is cut once its last byte is here and, as every frame, only when more than
        // the length field remains: an empty payload needs one byte behind it.
        if (m_Tail.size() < frameSize || (frameSize == LengthFieldSize && pos == data.size())) return pos;
        // Deliver from a moved-out copy, so a throwing onFrame leaves no half-owned state behind.
        std::vector<std::uint8_t> frame;
        frame.swap(m_Tail);
        onFrame(std::span<const std::uint8_t>(frame.data() + LengthFieldSize, frame.size() - LengthFieldSize));
        frame.clear();
        m_Tail.swap(frame); // keep the capacity for the next straddling frame
        return pos;
    }

    std::vector<std::uint8_t> m_Tail;
};

} // namespace velmor
