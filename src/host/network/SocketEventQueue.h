#pragma once
// SocketEventQueue: the locked first-in-first-out queue between the socket client's I/O
// thread and the main thread. An event is a code (101, 102, 103 or a received message id) and
// the buffer that goes with it. A buffer on the queue belongs to the queue; once taken off it
// belongs to whoever took it.
//
// Received messages are queued as runs: the frames of one turn of reads, back to back as they
// came off the wire (uint16 LE length, uint16 LE id, body), in one block. A run becomes per-message
// events (a read-mode ByteBuffer behind the id) only when taken off one by one; the script
// dispatcher reads runs directly (SocketDispatcher.h).
//
// Bound: the queue counts the bytes it holds, from the moment they are added until their
// events are dispatched (a run's bytes once its last message is, a single event's at the end
// of its frame's dispatch). Once a run takes it past its bound, the producer is told to stop
// reading (AddRun returns false) and the resume callback runs when dispatch brings it down to
// half the bound, so the producer refills while the main thread still has half a bound of
// messages to go through. Nothing is ever dropped; the bound only slows the producer.
//
// Any thread may add. Only the main thread takes events off. The lock is held only to add, to
// take a frame's batch or to put back its rest, never while an event is dispatched, and no
// other lock is taken under it. A frame that finds the queue empty takes no lock at all, so a
// main thread stepping frames fast does not contend with the producer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "host/network/ByteBuffer.h"
#include "host/network/FrameCutter.h"

namespace velmor {

class SocketBatch;

struct SocketEvent {
    std::int32_t code = 0;
    std::shared_ptr<ByteBuffer> data;
    // Set only on the first event of a frame's dispatch, for the socket command: it may take
    // the whole batch over (SocketBatch::Claim). Valid during that dispatch only.
    SocketBatch* batch = nullptr;
};

// The frames of one turn of reads: [uint16 LE length][payload]..., each payload at least the
// 2-byte id; `count` of them, which a few bytes that are no frame may follow (the socket
// client's run number).
using MessageRun = FrameRun;

// One queued entry: a single event, or what is left of a run.
struct QueuedEntry {
    std::int32_t code = 0;
    std::shared_ptr<ByteBuffer> data;      // single event
    std::shared_ptr<const MessageRun> run; // messages, when set
    std::size_t offset = 0;                // byte offset of the first message not yet dispatched
    std::uint32_t count = 0;               // messages left from `offset`
    std::size_t counted = 0;               // bytes counted when its batch was taken, until released
    // What the entry counts against the bound: a single event a fixed amount (its buffer may
    // be the script's own, which it goes on using).
    std::size_t Bytes() const { return run ? run->bytes.size() - offset : 64; }
};

// The events of one frame, taken off the queue at once. Dispatched front to back; whatever is
// not consumed when the batch ends (a dispatch threw) goes back to the front of the queue.
class SocketBatch {
public:
    SocketBatch(class SocketEventQueue& queue, std::vector<QueuedEntry> entries, std::size_t bytes)
        : m_Queue(queue), m_Entries(std::move(entries)), m_Bytes(bytes) {}
    ~SocketBatch();
    SocketBatch(const SocketBatch&) = delete;
    SocketBatch& operator=(const SocketBatch&) = delete;

    bool Empty() const { return m_Next >= m_Entries.size(); }
    // Takes the next event off the batch (it counts as consumed); false at the end.
    bool Next(SocketEvent& event);
    // The next event without taking it (a message gets its own buffer); false at the end.
    bool Peek(SocketEvent& event) const;
    // The entries not yet consumed, for a dispatcher that walks them itself.
    std::span<const QueuedEntry> Rest() const {
        return {m_Entries.begin() + static_cast<std::ptrdiff_t>(m_Next), m_Entries.end()};
    }
    // Marks the first `events` events of Rest() consumed (a message counts as one event).
    void Consume(std::size_t events);
    // The run at Rest()[index] has been dispatched to its last message: its bytes stop counting
    // against the bound now rather than at the end of the batch.
    void ReleaseRun(std::size_t index);

    // A dispatcher that takes the batch over calls Claim; the per-event loop then stops.
    void Claim() { m_Claimed = true; }
    bool Claimed() const { return m_Claimed; }

private:
    void Release(QueuedEntry& e);

    SocketEventQueue& m_Queue;
    std::vector<QueuedEntry> m_Entries;
    std::size_t m_Bytes; // counted on the queue for the whole batch, less what was released
    std::size_t m_Next = 0;
    bool m_Claimed = false;
};

class SocketEventQueue {
public:
    static constexpr std::size_t DefaultByteBound = 4u << 20;

    // Appends one event.
    void Add(std::int32_t code, std::shared_ptr<ByteBuffer> data) {
        std::lock_guard lock(m_lockObject);
        QueuedEntry e;
        e.code = code;
        e.data = std::move(data);
        Push(std::move(e));
    }

    // Appends a run of messages, if there is one. Returns false when the queue is now at or
    // past its bound (with or without a run): the producer should stop reading until the
    // resume callback runs.
    bool AddRun(std::shared_ptr<const MessageRun> run) {
        std::lock_guard lock(m_lockObject);
        if (run && run->count > 0) {
            QueuedEntry e;
            e.run = std::move(run);
            e.count = e.run->count;
            Push(std::move(e));
        }
        if (m_Bytes.load(std::memory_order_relaxed) < m_Bound.load(std::memory_order_relaxed)) return true;
        m_ProducerWaiting = true;
        return false;
    }

    // Whether `pending` more bytes would keep the queue below its bound, without the lock (a
    // producer asks between reads; AddRun gives the binding answer).
    bool HasRoomFor(std::size_t pending) const {
        return m_Bytes.load(std::memory_order_relaxed) + pending < m_Bound.load(std::memory_order_relaxed);
    }

    // Takes every event queued now; events added later wait for the next batch.
    SocketBatch TakeBatch() {
        std::vector<QueuedEntry> taken;
        std::size_t bytes = 0;
        if (m_Queued.load(std::memory_order_acquire) != 0) {
            std::lock_guard lock(m_lockObject);
            taken.swap(mEvents);
            m_Queued.store(0, std::memory_order_relaxed);
            for (auto& e : taken) bytes += e.counted = e.Bytes();
        }
        return SocketBatch(*this, std::move(taken), bytes);
    }

    // Dispatches every event queued when the call began, oldest first, then returns; events
    // added meanwhile (by another thread or by `dispatch` itself) wait for the next call, so a
    // drain always ends. If `dispatch` throws, the drain ends there: the failing event is
    // consumed, the events behind it stay queued in order, and the exception propagates.
    template <class Dispatch>
    void Drain(Dispatch&& dispatch) {
        SocketBatch batch = TakeBatch();
        SocketEvent event;
        while (batch.Next(event)) dispatch(event);
    }

    // Bytes held (queued or being dispatched), and the most ever held.
    std::size_t Bytes() const { return m_Bytes.load(std::memory_order_relaxed); }
    std::size_t PeakBytes() const {
        std::lock_guard lock(m_lockObject);
        return m_Peak;
    }
    // The bound in bytes past which producers stop reading (default 4 MiB; at least 1).
    void SetByteBound(std::size_t bound) {
        std::lock_guard lock(m_lockObject);
        m_Bound.store(std::max<std::size_t>(bound, 1), std::memory_order_relaxed);
    }
    std::size_t ByteBound() const { return m_Bound.load(std::memory_order_relaxed); }
    // Called (on the main thread, no lock held) when a producer that was told to stop may
    // read again. Set by the producer; an empty function removes it.
    void SetResume(std::function<void()> resume) {
        std::lock_guard lock(m_lockObject);
        m_Resume = std::move(resume);
    }

    bool Empty() const { return m_Queued.load(std::memory_order_acquire) == 0; }
    // Queued events (each message of a run counts).
    std::size_t Size() const {
        std::lock_guard lock(m_lockObject);
        std::size_t n = 0;
        for (const auto& e : mEvents) n += e.run ? e.count : 1;
        return n;
    }
    void Clear() {
        std::vector<QueuedEntry> dropped;
        std::function<void()> resume;
        {
            std::lock_guard lock(m_lockObject);
            dropped.swap(mEvents);
            m_Queued.store(0, std::memory_order_relaxed);
            for (const auto& e : dropped) Subtract(e.Bytes());
            resume = TakeResume();
        }
        if (resume) resume();
    }

private:
    friend class SocketBatch;

    // Puts the rest of a batch back in front and releases the bytes of what was consumed.
    void Finish(std::vector<QueuedEntry>&& rest, std::size_t batchBytes) {
        if (rest.empty() && batchBytes == 0) return; // an empty frame: nothing to release
        std::function<void()> resume;
        {
            std::lock_guard lock(m_lockObject);
            std::size_t kept = 0;
            for (const auto& e : rest) kept += e.Bytes();
            Subtract(batchBytes - kept);
            mEvents.insert(mEvents.begin(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
            m_Queued.store(mEvents.size(), std::memory_order_release);
            resume = TakeResume();
        }
        if (resume) resume();
    }
    // Bytes of a batch dispatched before the batch ends.
    void Release(std::size_t bytes) {
        std::function<void()> resume;
        {
            std::lock_guard lock(m_lockObject);
            Subtract(bytes);
            resume = TakeResume();
        }
        if (resume) resume();
    }
    // Under the lock: bytes no longer held.
    void Subtract(std::size_t bytes) {
        m_Bytes.store(m_Bytes.load(std::memory_order_relaxed) - bytes, std::memory_order_relaxed);
    }
    // Under the lock: appends an entry and counts it.
    void Push(QueuedEntry&& e) {
        const std::size_t bytes = m_Bytes.load(std::memory_order_relaxed) + e.Bytes();
        m_Bytes.store(bytes, std::memory_order_relaxed);
        m_Peak = std::max(m_Peak, bytes);
        mEvents.push_back(std::move(e));
        m_Queued.store(mEvents.size(), std::memory_order_release);
    }
    // Under the lock: the resume callback when a waiting producer may go on.
    std::function<void()> TakeResume() {
        if (!m_ProducerWaiting ||
            m_Bytes.load(std::memory_order_relaxed) > m_Bound.load(std::memory_order_relaxed) / 2 || !m_Resume)
            return {};
        m_ProducerWaiting = false;
        return m_Resume;
    }

    mutable std::mutex m_lockObject;
    std::vector<QueuedEntry> mEvents;
    // Written under the lock only; atomic so that the empty check, Bytes and HasRoomFor can
    // read them without it.
    std::atomic<std::size_t> m_Queued{0}; // entries in mEvents
    std::atomic<std::size_t> m_Bytes{0};
    std::size_t m_Peak = 0;
    std::atomic<std::size_t> m_Bound{DefaultByteBound};
    bool m_ProducerWaiting = false;
    std::function<void()> m_Resume;
};

inline SocketBatch::~SocketBatch() {
    std::vector<QueuedEntry> rest(std::make_move_iterator(m_Entries.begin() + static_cast<std::ptrdiff_t>(m_Next)),
                                  std::make_move_iterator(m_Entries.end()));
    m_Queue.Finish(std::move(rest), m_Bytes);
}

inline bool SocketBatch::Next(SocketEvent& event) {
    // The run before this event has had its last message dispatched by now.
    if (m_Next > 0 && m_Entries[m_Next - 1].count == 0) Release(m_Entries[m_Next - 1]);
    while (m_Next < m_Entries.size()) {
        QueuedEntry& e = m_Entries[m_Next];
        if (!e.run) {
            event = {e.code, std::move(e.data), nullptr};
            ++m_Next;
            return true;
        }
        if (e.count == 0) {
            ++m_Next;
            continue;
        }
        // One message of the run: its own copy of the payload, read position behind the id.
        const std::uint8_t* p = e.run->bytes.data() + e.offset;
        const std::size_t length = std::size_t(p[0]) | (std::size_t(p[1]) << 8);
        auto buffer = std::make_shared<ByteBuffer>(ByteArray(p + 2, p + 2 + length));
        const std::int32_t id = buffer->ReadShort();
        e.offset += 2 + length;
        if (--e.count == 0) ++m_Next;
        event = {id, std::move(buffer), nullptr};
        return true;
    }
    return false;
}

inline bool SocketBatch::Peek(SocketEvent& event) const {
    for (std::size_t i = m_Next; i < m_Entries.size(); ++i) {
        const QueuedEntry& e = m_Entries[i];
        if (!e.run) {
            event = {e.code, e.data, nullptr};
            return true;
        }
        if (e.count == 0) continue;
        const std::uint8_t* p = e.run->bytes.data() + e.offset;
        const std::size_t length = std::size_t(p[0]) | (std::size_t(p[1]) << 8);
        auto buffer = std::make_shared<ByteBuffer>(ByteArray(p + 2, p + 2 + length));
        const std::int32_t id = buffer->ReadShort();
        event = {id, std::move(buffer), nullptr};
        return true;
    }
    return false;
}

inline void SocketBatch::ReleaseRun(std::size_t index) { Release(m_Entries[m_Next + index]); }

inline void SocketBatch::Release(QueuedEntry& e) {
    if (!e.run || e.counted == 0) return;
    const std::size_t bytes = e.counted;
    m_Bytes -= bytes;
    e.counted = 0;
    m_Queue.Release(bytes);
}

inline void SocketBatch::Consume(std::size_t events) {
    while (events > 0 && m_Next < m_Entries.size()) {
        QueuedEntry& e = m_Entries[m_Next];
        if (!e.run) {
            e.data.reset();
            ++m_Next;
            --events;
            continue;
        }
        if (events >= e.count) { // the whole rest of the run
            events -= e.count;
            e.offset = e.run->bytes.size();
            e.count = 0;
        }
        while (events > 0 && e.count > 0) {
            const std::uint8_t* p = e.run->bytes.data() + e.offset;
            e.offset += 2 + (std::size_t(p[0]) | (std::size_t(p[1]) << 8));
            --e.count;
            --events;
        }
        if (e.count == 0) ++m_Next;
    }
}

} // namespace velmor
