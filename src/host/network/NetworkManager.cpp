#include "host/network/NetworkManager.h"

#include <any>

#include "host/core/AppContext.h"
#include "host/core/AppFacade.h"
#include "host/core/ScriptHost.h"
#include "host/core/BaseManagers.h"
#include "host/core/NotiConst.h"
#include "host/core/Util.h"
#include "host/network/SocketClient.h"
#include "platform/log/EngineLog.h"
#include "platform/lua/LuaState.h"

namespace velmor {

// The Base accessor that returns this manager (each accessor is defined beside its manager).
velmor::NetworkManager* Base::NetManager() { return Cached(m_NetMgr, ManagerName::Network); }

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

SocketEventQueue& NetworkManager::Events() { return AppContext::Current().State<SocketEventQueue>(); }

void NetworkManager::AddEvent(std::int32_t event, std::shared_ptr<ByteBuffer> data) {
    Events().Add(event, std::move(data));
}

SocketClient& NetworkManager::Socket() {
    if (!socket) {
        m_Events = &Events();
        socket = std::make_unique<SocketClient>(*m_Events);
        socket->OnRegister();
    }
    return *socket;
}

void NetworkManager::OnCreate() {
    SocketClient& client = Socket();
    m_IoWatch = GetEngine().AddIoWatch([&client] { return client.IsConnecting(); });
}

bool NetworkManager::FrameIdle() const { return !m_Events || m_Events->Empty(); }

void NetworkManager::OnUpdate() {
    if (!m_Events) return;
    static const std::string dispatch = NotiConst::DISPATCH_MESSAGE; // built once, not per event
    // The frame's events are those queued now; what is queued meanwhile waits for the next
    // frame, so a frame always ends however fast events arrive.
    SocketBatch batch = m_Events->TakeBatch();
    SocketEvent event;
    if (!batch.Peek(event)) return;
    // The first event goes out as every event does, offering the batch: the socket command
    // takes the whole batch over (SocketDispatcher.h); any other receiver sees just this event.
    event.batch = &batch;
    {
        struct ConsumeUnlessClaimed {
            SocketBatch& batch;
            ~ConsumeUnlessClaimed() {
                if (!batch.Claimed()) batch.Consume(1); // also when the receiver threw
            }
        } head{batch};
        facade().SendMessageCommand(dispatch, std::any(std::move(event)));
    }
    if (batch.Claimed()) return;
    while (batch.Next(event)) facade().SendMessageCommand(dispatch, std::any(std::move(event)));
}

void NetworkManager::OnDestroy() {
    if (m_IoWatch) GetEngine().RemoveIoWatch(m_IoWatch);
    m_IoWatch = 0;
    if (socket) socket->OnRemove();
    GetEngine().Log().Log("~NetworkManager was destroy");
}

void NetworkManager::SendConnect() { Socket().SendConnect(); }

void NetworkManager::SendMessage(ByteBuffer& buffer) {
    ++m_Sent;
    Socket().SendMessage(buffer);
}

std::uint64_t NetworkManager::ReceivedMessages() const { return socket ? socket->ReceivedMessageCount() : 0; }

void NetworkManager::SetSendBound(std::size_t bytes) { Socket().SetSendBound(bytes); }

void NetworkManager::OnInit() { CallMethod("Start"); }

bool NetworkManager::SocketOpen() const { return socket && (socket->IsConnected() || socket->IsConnecting()); }

void NetworkManager::Unload() {
    // A script without a Network table has nothing to unload: the missing function is a
    // detail for the log files, not a warning on the console.
    platform::lua::LuaState* state = RegisteredScriptHost() ? RegisteredScriptHost()->ScriptState() : nullptr;
    if (state && state->IsOpen() && !state->GetTable("Network").IsLive()) {
        platform::QuietLineScope quiet;
        CallMethod("Unload");
        return;
    }
    CallMethod("Unload");
}

std::optional<platform::lua::LuaValue::Array> NetworkManager::CallMethod(const std::string& func,
                                                                         const platform::lua::LuaValue::Array& args) {
    return Util::CallMethod("Network", func, args);
}

} // namespace velmor
