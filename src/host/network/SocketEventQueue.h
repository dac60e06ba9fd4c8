#pragma once
// SocketEventQueue: the locked first-in-first-out queue between the socket client's I/O
// thread and the main thread. An event is a code (101, 102, 103 or a received message id) and
// the buffer that goes with it. A buffer on the queue belongs to the queue; once taken off it
// belongs to whoever took it.
//
// Any thread may add. Only the main thread drains. The lock is held only to append or to take
// events off, never while an event is dispatched, and no other lock is taken under it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "host/network/ByteBuffer.h"

namespace velmor {

struct SocketEvent {
    std::int32_t code = 0;
    std::shared_ptr<ByteBuffer> data;
};

class SocketEventQueue {
public:
    // Appends one event.
    void Add(std::int32_t code, std::shared_ptr<ByteBuffer> data) {
        std::lock_guard lock(m_lockObject);
        mEvents.push_back({code, std::move(data)});
    }

    // Appends a run of events in their order under one lock; `events` is left empty.
    void AddAll(std::vector<SocketEvent>& events) {
        if (events.empty()) return;
        {
            std::lock_guard lock(m_lockObject);
            if (mEvents.empty()) mEvents.swap(events);
            else {
                mEvents.insert(mEvents.end(), std::make_move_iterator(events.begin()),
                               std::make_move_iterator(events.end()));
            }
        }
        events.clear();
    }

    // Dispatches every queued event, oldest first, including events added while the drain runs
    // (by another thread or by `dispatch` itself), then returns. If `dispatch` throws, the
    // drain ends there: the failing event is consumed, the events behind it stay queued in
    // order, and the exception propagates.
    template <class Dispatch>
    void Drain(Dispatch&& dispatch) {
        std::vector<SocketEvent> batch;
        for (;;) {
            {
                std::lock_guard lock(m_lockObject);
                if (mEvents.empty()) return;
                batch.swap(mEvents);
            }
            {
                Requeue guard{*this, batch};
                while (guard.next < batch.size()) {
                    SocketEvent event = std::move(batch[guard.next++]);
                    dispatch(event);
                }
            }
            batch.clear();
        }
    }

    bool Empty() const {
        std::lock_guard lock(m_lockObject);
        return mEvents.empty();
    }
    std::size_t Size() const {
        std::lock_guard lock(m_lockObject);
        return mEvents.size();
    }
    void Clear() {
        std::vector<SocketEvent> dropped;
        std::lock_guard lock(m_lockObject);
        dropped.swap(mEvents);
    }

private:
    // Puts the undispatched rest of a batch back in front of the queue when a dispatch throws.
    struct Requeue {
        SocketEventQueue& queue;
        std::vector<SocketEvent>& batch;
        std::size_t next = 0;
        ~Requeue() {
            if (next >= batch.size()) return;
            std::lock_guard lock(queue.m_lockObject);
            queue.mEvents.insert(queue.mEvents.begin(), std::make_move_iterator(batch.begin() + next),
                                 std::make_move_iterator(batch.end()));
        }
    };

    mutable std::mutex m_lockObject;
    std::vector<SocketEvent> mEvents;
};

} // namespace velmor
