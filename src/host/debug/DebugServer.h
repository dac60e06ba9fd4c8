#pragma once
// Listens for debugger clients on a TCP port (loopback only, unless `anyInterface`) and
// hands each connection over as a DapChannel. Accepting runs on its own thread; the Lua
// thread takes a client when it polls.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/debug/DapChannel.h"

namespace velmor::debug {

class DebugServer {
public:
    // Throws std::runtime_error (with what to do) when the port cannot be listened on.
    DebugServer(int port, bool anyInterface);
    ~DebugServer();
    DebugServer(const DebugServer&) = delete;
    DebugServer& operator=(const DebugServer&) = delete;

    int Port() const { return m_Port; }
    // The client that connected since the last call, if any.
    std::shared_ptr<DapChannel> TakeClient();
    // Waits up to `seconds` for one.
    std::shared_ptr<DapChannel> WaitClient(double seconds);

private:
    void AcceptLoop();

    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    std::shared_ptr<DapChannel> m_Waiting;
    std::thread m_Acceptor;
};

} // namespace velmor::debug
