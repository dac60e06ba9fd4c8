#pragma once
// One connection to a debugger client speaking the Debug Adapter Protocol: messages framed
// as "Content-Length: N\r\n\r\n" and N bytes of JSON, over a pair of file descriptors (the
// adapter's standard input and output, or a TCP socket).
//
// A reader thread takes messages off the input as they come and queues them; the Lua thread
// takes them from the queue (Next, Wait) between lines, frames or while stopped. Sending is
// thread-safe. A message that is not valid JSON, or a header without its length, is queued
// as a `malformed` entry so the debugger can tell the client; the channel reads on.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace velmor::debug {

struct DapMessage {
    nlohmann::json body;   // the message, when it parsed
    std::string malformed; // why it did not, otherwise empty
};

class DapChannel {
public:
    // Reads `in`, writes `out` (the same descriptor for a socket). Owns neither unless
    // `closeOnDestroy`.
    DapChannel(int in, int out, bool closeOnDestroy = false);
    ~DapChannel();
    DapChannel(const DapChannel&) = delete;
    DapChannel& operator=(const DapChannel&) = delete;

    // Whether a message waits (cheap: a line hook asks on every line).
    bool Pending() const { return m_Pending.load(std::memory_order_acquire); }
    // The next message, if one waits.
    std::optional<DapMessage> Next();
    // Waits up to `seconds` for one; nullopt on time-out or once the client is gone.
    std::optional<DapMessage> Wait(double seconds);
    // The client closed its end (no message is left to read).
    bool Closed() const;

    void Send(nlohmann::json message);
    void SendEvent(const std::string& event, nlohmann::json body = nlohmann::json::object());
    void Respond(const nlohmann::json& request, nlohmann::json body = nlohmann::json::object());
    void RespondError(const nlohmann::json& request, const std::string& message);

private:
    void ReadLoop();
    bool ReadSome();
    bool ReadExactly(std::string& into, size_t n);
    void Queue(DapMessage message);

    int m_In, m_Out;
    bool m_Close;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    std::deque<DapMessage> m_Queue;
    std::atomic<bool> m_Pending{false};
    std::atomic<bool> m_Stop{false};
    bool m_Eof = false;
    std::mutex m_SendMutex;
    int m_Seq = 1;
    std::string m_Buffer;
    std::thread m_Reader;
};

} // namespace velmor::debug
