#pragma once
// NetworkManager: the manager registered as "NetworkManager". It owns the socket client,
// forwards the scripts' connect and send requests to it, and turns socket events into calls
// of the script function Network.OnSocket on the main thread: every frame it dispatches each
// event queued when the frame's dispatch begins, oldest first, as the notification
// "DispatchMessage" (handled by SocketCommand, which takes the frame's batch over in one call
// into Lua, SocketDispatcher.h). Events queued while the dispatch runs (by the I/O thread or
// by Network.OnSocket itself) follow next frame, so a frame always ends. An error raised by
// Network.OnSocket ends that frame's dispatch; the failing event is consumed and the rest
// follow from the next frame on.
//
// The event queue belongs to the application: AddEvent reaches the current application's
// queue from any thread; the socket client gets the queue itself when it is created.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/core/Manager.h"
#include "host/network/ByteBuffer.h"
#include "host/network/SocketEventQueue.h"
#include "platform/lua/LuaValue.h"

namespace velmor {

class SocketClient;

class NetworkManager : public Manager {
public:
    NetworkManager();
    ~NetworkManager() override;
    const char* KindName() const override { return "NetworkManager"; }

    // Appends (event, data) to the current application's event queue. Any thread.
    static void AddEvent(std::int32_t event, std::shared_ptr<ByteBuffer> data);
    // The current application's event queue (created on first use, alive until the
    // application ends).
    static SocketEventQueue& Events();

    // Connects to AppConst.SocketAddress:AppConst.SocketPort (see SocketClient::ConnectServer).
    void SendConnect();
    // Frames and sends the buffer's bytes, then closes the buffer.
    void SendMessage(ByteBuffer& buffer);
    // Messages handed to the socket client / received by it (connection events not
    // counted) since the manager was created: figures for tools such as the player's swarm.
    std::uint64_t SentMessages() const { return m_Sent; }
    std::uint64_t ReceivedMessages() const;
    // The bound of bytes waiting to be sent (SocketClient::SetSendBound).
    void SetSendBound(std::size_t bytes);
    // Nothing queued to dispatch: the frame hook has no work.
    bool FrameIdle() const override;
    // Calls the script function Network.Start.
    void OnInit();
    // Calls the script function Network.Unload.
    void Unload();
    // Calls the script function "Network." + func with `args`; its results, or none when there
    // is no Lua host or no such function.
    std::optional<platform::lua::LuaValue::Array> CallMethod(const std::string& func,
                                                             const platform::lua::LuaValue::Array& args = {});

    // Whether the socket is connected or connecting (its events may still come).
    bool SocketOpen() const;

protected:
    // Creates the socket client, so its receive accumulator exists before any connection.
    void OnCreate() override;
    // The dispatch of the queued events.
    void OnUpdate() override;
    // Removes the socket client (connection closed, I/O thread ended), then logs
    // "~NetworkManager was destroy".
    void OnDestroy() override;

private:
    SocketClient& Socket();

    std::unique_ptr<SocketClient> socket;
    SocketEventQueue* m_Events = nullptr;
    int m_IoWatch = 0; // the engine holds its fixed clock to real time while a connection is attempted
    std::uint64_t m_Sent = 0;
};

} // namespace velmor
