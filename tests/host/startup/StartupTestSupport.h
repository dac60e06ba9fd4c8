#pragma once
// Helpers of the start-up tests: a view that records the notifications it receives on any
// thread, and bounded waits for work on other threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/Controller.h"
#include "host/core/Message.h"
#include "host/core/View.h"
#include "platform/engine/Engine.h"
#include "support/WaitUntil.h"

namespace velmor::test {

// Records every notification it is subscribed to. Thread-safe: worker reports reach it on
// their own threads. Entries received on the main thread carry the engine time.
class NotificationRecorder : public View {
public:
    struct Entry {
        std::string name;
        bool hasBody = false;
        std::string body;
        double time = -1; // engine time, main thread only
        std::thread::id thread;
    };

    void Subscribe(const std::vector<std::string>& names) { Controller::Instance().RegisterViewCommand(this, names); }

    void OnMessage(IMessage& message) override {
        Entry e{message.Name(), message.Body().has_value(), BodyText(message.Body()), -1, std::this_thread::get_id()};
        if (e.thread == m_MainThread) e.time = GetEngine().Time().Time();
        std::lock_guard lock(m_Mutex);
        m_Entries.push_back(std::move(e));
        m_Changed.notify_all();
    }

    std::vector<Entry> Entries() const {
        std::lock_guard lock(m_Mutex);
        return m_Entries;
    }
    std::vector<Entry> Named(const std::string& name) const {
        std::vector<Entry> out;
        for (auto& e : Entries())
            if (e.name == name) out.push_back(e);
        return out;
    }
    // Waits (bounded, in wall time) until `done` holds over the entries.
    bool WaitFor(const std::function<bool(const std::vector<Entry>&)>& done, double seconds = 5) {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done(m_Entries); });
    }

private:
    std::thread::id m_MainThread = std::this_thread::get_id();
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Entry> m_Entries;
};

inline size_t CountNamed(const std::vector<NotificationRecorder::Entry>& entries, const std::string& name) {
    size_t n = 0;
    for (auto& e : entries) n += e.name == name;
    return n;
}

} // namespace velmor::test
