/*
 * Turns a byte stream into queued debugger messages and writes replies back in the same framing.
 * The reader thread runs ReadLoop, which gathers bytes in m_Buffer, cuts out header and body, and
 * passes each result to Queue; Next and Wait take them out on the caller's side. m_Mutex guards
 * the queue and the end-of-input flag, while a separate m_SendMutex guards writing, so a slow send
 * does not hold up the reader.
 */
#include "host/debug/DapChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace velmor::debug {

DapChannel::DapChannel(int in, int out, bool closeOnDestroy) : m_In(in), m_Out(out), m_Close(closeOnDestroy) {
    // Started in the body, when the members that ReadLoop uses have been built.
    m_Reader = std::thread([this] { ReadLoop(); });
}

DapChannel::~DapChannel() {
    m_Stop = true;
    // Wakes a reader that is waiting in poll on a socket. The descriptors are closed after the
    // join, so the reader cannot touch a number the system has given to something else.
    if (m_Close) ::shutdown(m_In, SHUT_RDWR);
    m_Reader.join();
    if (m_Close) {
        ::close(m_In);
        // A socket serves both ways under one number, which must be closed once.
        if (m_Out != m_In) ::close(m_Out);
    }
}

// Reads what is there, waiting at most a tenth of a second at a time so that the channel's
// end is noticed; false at the end of the input.
bool DapChannel::ReadSome() {
    while (!m_Stop) {
        pollfd p{m_In, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;
        char block[65536];
        const ssize_t got = ::read(m_In, block, sizeof block);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        m_Buffer.append(block, size_t(got));
        return true;
    }
    return false;
}

// Bytes past n stay in m_Buffer as the start of the next message: with 12 buffered and n = 5, 7
// remain.
bool DapChannel::ReadExactly(std::string& into, size_t n) {
    while (m_Buffer.size() < n)
        if (!ReadSome()) return false;
    into = m_Buffer.substr(0, n);
    m_Buffer.erase(0, n);
    return true;
}

// m_Buffer belongs to this thread alone and needs no lock. Both ways out set m_Eof under the mutex
// and notify, so a caller blocked in Wait returns at once.
void DapChannel::ReadLoop() {
    while (true) {
        // The header: lines up to an empty one.
        size_t end;
        while ((end = m_Buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!ReadSome()) {
                std::lock_guard lock(m_Mutex);
                m_Eof = true;
                m_Arrived.notify_all();
                return;
            }
            // The second search is needed because the read just done may have completed the
            // header, and then the size is no fault.
            if (m_Buffer.size() > (1u << 16) && m_Buffer.find("\r\n\r\n") == std::string::npos) {
                Queue({{}, "a header of more than 64 KiB"});
                m_Buffer.clear();
            }
        }
        const std::string header = m_Buffer.substr(0, end);
        m_Buffer.erase(0, end + 4);
        const size_t at = header.find("Content-Length:");
        long length = -1;
        if (at != std::string::npos) {
            char* stop = nullptr;
            // 15 is the length of "Content-Length:", and strtol skips the blank after it.
            length = std::strtol(header.c_str() + at + 15, &stop, 10);
        }
        // Without a length the end of the body is unknown, so its bytes become part of the next
        // header. The search above accepts the field anywhere in that text, which lets the channel
        // find its place again.
        if (length < 0 || length > (64L << 20)) {
            Queue({{}, "a header without a valid Content-Length: " + header.substr(0, 80)});
            continue;
        }
        std::string body;
        if (!ReadExactly(body, size_t(length))) {
            std::lock_guard lock(m_Mutex);
            m_Eof = true;
            m_Arrived.notify_all();
            return;
        }
        try {
            auto json = nlohmann::json::parse(body);
            if (!json.is_object() || !json.contains("type")) Queue({{}, "a message that is not a DAP object: " + body.substr(0, 80)});
            else Queue({std::move(json), {}});
        } catch (const std::exception& e) {
            Queue({{}, std::string("a body that is not JSON (") + e.what() + ")"});
        }
    }
}

void DapChannel::Queue(DapMessage message) {
    std::lock_guard lock(m_Mutex);
    m_Queue.push_back(std::move(message));
    // Changed under the same lock as the queue, so the flag and the queue agree once the lock is
    // free.
    m_Pending.store(true, std::memory_order_release);
    m_Arrived.notify_all();
}

std::optional<DapMessage> DapChannel::Next() {
    std::lock_guard lock(m_Mutex);
    if (m_Queue.empty()) return std::nullopt;
    DapMessage m = std::move(m_Queue.front());
    m_Queue.pop_front();
    m_Pending.store(!m_Queue.empty(), std::memory_order_release);
    return m;
}

std::optional<DapMessage> DapChannel::Wait(double seconds) {
    std::unique_lock lock(m_Mutex);
    // The end of the input also ends the wait, but messages queued before it are still handed out
    // first.
    m_Arrived.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !m_Queue.empty() || m_Eof; });
    if (m_Queue.empty()) return std::nullopt;
    DapMessage m = std::move(m_Queue.front());
    m_Queue.pop_front();
    m_Pending.store(!m_Queue.empty(), std::memory_order_release);
    return m;
}

bool DapChannel::Closed() const {
    std::lock_guard lock(m_Mutex);
    return m_Eof && m_Queue.empty();
}

void DapChannel::Send(nlohmann::json message) {
    // Held over numbering and writing, so frames from several threads do not mix and seq rises in
    // the order sent.
    std::lock_guard lock(m_SendMutex);
    message["seq"] = m_Seq++;
    // Lua strings may hold bytes that are not UTF-8; they are replaced here, where dump would
    // otherwise throw.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // One call may take just part of the frame, so the loop goes on from what was written.
    for (size_t done = 0; done < frame.size();) {
        // A socket's peer may be gone: no SIGPIPE for it.
        const ssize_t n = m_Close ? ::send(m_Out, frame.data() + done, frame.size() - done, MSG_NOSIGNAL)
                                  : ::write(m_Out, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the client is gone; the reader sees it too
        done += size_t(n);
    }
}

void DapChannel::SendEvent(const std::string& event, nlohmann::json body) {
    Send({{"type", "event"}, {"event", event}, {"body", std::move(body)}});
}

void DapChannel::Respond(const nlohmann::json& request, nlohmann::json body) {
    Send({{"type", "response"},
          {"request_seq", request.value("seq", 0)},
          {"success", true},
          {"command", request.value("command", "")},
          {"body", std::move(body)}});
}

void DapChannel::RespondError(const nlohmann::json& request, const std::string& message) {
    Send({{"type", "response"},
          {"request_seq", request.value("seq", 0)},
          {"success", false},
          {"command", request.value("command", "")},
          {"message", message},
          {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
}

} // namespace velmor::debug
