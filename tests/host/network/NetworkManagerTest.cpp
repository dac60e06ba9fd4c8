// The network manager on the whole application with the real Lua VM: the per-frame dispatch
// of queued events to Network.OnSocket, events queued from inside it, script errors, the
// scripts' own calls, and a full round trip with the game server.
#include <gtest/gtest.h>

#include <thread>

#include "LuaAppFixture.h"
#include "NetworkTestSupport.h"
#include "host/core/AppConst.h"
#include "host/core/NotiConst.h"
#include "host/diagnostics/LogWriter.h"
#include "platform/io/Files.h"

namespace velmor {
namespace {

using nettest::RefusingPort;
using testsupport::GameServerProcess;

// Puts events into the network manager's queue and checks what the scripts receive through
// Network.OnSocket. A frame step dispatches the queue, and the fixture's recorder notes each code
// in Network.seen, which the tests read back as one string. Tests that replace OnSocket usually
// keep the recorder and call it first, so the order stays visible. The later tests open real
// connections and step frames in real time until the expected events or log lines turn up.
class NetworkManagerTest : public LuaAppTest {};

TEST_F(NetworkManagerTest, EveryEventQueuedByAnotherThreadReachesTheScriptsInOrderInOneFrame) {
    std::thread io([] {
        NetworkManager::AddEvent(101, std::make_shared<ByteBuffer>());
        // Message has already consumed the id, so the script's first read yields the int and the
        // second the string.
        NetworkManager::AddEvent(1001, Message(1001, 7, "first"));
        NetworkManager::AddEvent(1001, Message(1001, 8, "second"));
        auto closed = std::make_shared<ByteBuffer>();
        closed->WriteShort(103);
        NetworkManager::AddEvent(103, closed);
    });
    // Joining before the step guarantees that all four events are queued when the frame begins.
    io.join();
    engine().Step();
    EXPECT_EQ(Seen(), "101;1001:7:first;1001:8:second;103");
    engine().StepFrames(3);
    EXPECT_EQ(Run("return Network.calls"), "4") << "an empty queue calls no script function";
}

TEST_F(NetworkManagerTest, AnEventQueuedInsideOnSocketIsDispatchedInTheNextFrame) {
    // The wrapper keeps the recorder in a local and calls it first, so an event is noted before
    // the handler reacts to it.
    Run(R"(
local record = Network.OnSocket
function Network.OnSocket(code, buffer)
  record(code, buffer)
  if code == 1 then Velmor.NetworkManager.AddEvent(2, Velmor.ByteBuffer.New()) end
end)");
    NetworkManager::AddEvent(1, std::make_shared<ByteBuffer>());
    NetworkManager::AddEvent(3, std::make_shared<ByteBuffer>());
    // Event 2 is added while 3 is still waiting. A dispatch that ran until the queue was empty
    // would already give "1;3;2" in this frame.
    engine().Step();
    EXPECT_EQ(Seen(), "1;3") << "a frame dispatches what was queued when it began";
    engine().Step();
    EXPECT_EQ(Seen(), "1;3;2");
}

TEST_F(NetworkManagerTest, AReceivedBufferFedBackThroughAddEventReturnsAsTheSameObject) {
    // Lua finds a table key of this kind by identity, so the lookup in `keyed` works only if the
    // buffer comes back as the very same Lua object and not as a new wrapper around it.
    Run(R"(
local record = Network.OnSocket
function Network.OnSocket(code, buffer)
  record(code, buffer)
  if code == 1 then
    Network.first, Network.keyed = buffer, {[buffer] = "mine"}
    Velmor.NetworkManager.AddEvent(2, buffer)
  elseif code == 2 then
    Network.same = tostring(rawequal(buffer, Network.first)) .. "," .. tostring(Network.keyed[buffer])
  end
end)");
    // The event code is 1 although the message carries 1001, so the recorder writes a plain "1"
    // and reads no fields.
    NetworkManager::AddEvent(1, Message(1001, 7, "x"));
    // The first frame dispatches event 1, whose handler queues event 2 for the second.
    engine().StepFrames(2);
    EXPECT_EQ(Seen(), "1;2");
    EXPECT_EQ(Run("return Network.same"), "true,mine");
}

TEST_F(NetworkManagerTest, AScriptErrorEndsTheFramesDispatchAndTheRestFollowNextFrame) {
    // The recorder runs before the failing read, so 101 appears in the list even though its
    // handler raises an error.
    Run(R"(
local record = Network.OnSocket
function Network.OnSocket(code, buffer)
  record(code, buffer)
  if code == 101 then buffer:ReadByte() end -- the connect event's buffer has no reader
end)");
    NetworkManager::AddEvent(101, std::make_shared<ByteBuffer>());
    NetworkManager::AddEvent(5, std::make_shared<ByteBuffer>());
    NetworkManager::AddEvent(6, std::make_shared<ByteBuffer>());
    engine().Step();
    EXPECT_EQ(Seen(), "101") << "the failing event is consumed, the others wait";
    const auto exceptions = Logged(platform::LogType::Exception);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("ByteBuffer.ReadByte: the buffer has no reader"), std::string::npos) << exceptions[0];
    // The dispatch resumes with 5 and 6; the failed event is not tried again.
    engine().Step();
    EXPECT_EQ(Seen(), "101;5;6");
}

TEST_F(NetworkManagerTest, ADispatchWithoutABodyIsIgnored) {
    // This sends the notification directly, past the queue, which is how it comes to have no body.
    AppFacade::Instance().SendMessageCommand(NotiConst::DISPATCH_MESSAGE);
    EXPECT_EQ(Run("return Network.calls"), "0");
}

TEST_F(NetworkManagerTest, ScriptsStartUnloadAndCallTheirNetworkModule) {
    // OnInit leads to Network.Start and Unload to Network.Unload. Pair swaps its arguments, so
    // "x,1" shows that arguments and multiple results both keep their order. A name without a
    // function gives nil and no error.
    Run(R"(
function Network.Start() Network.started = true end
function Network.Unload() Network.unloaded = true end
function Network.Pair(a, b) return b, a end
local nm = Velmor.LuaHelper.GetNetManager()
nm:OnInit()
nm:Unload()
local r = nm:CallMethod("Pair", 1, "x")
Network.pair = r[1] .. "," .. r[2]
Network.missing = nm:CallMethod("NoSuchFunction") == nil
)");
    EXPECT_EQ(Run("return tostring(Network.started) .. tostring(Network.unloaded)"), "truetrue");
    EXPECT_EQ(Run("return Network.pair"), "x,1");
    EXPECT_EQ(Run("return tostring(Network.missing)"), "true");
}

TEST_F(NetworkManagerTest, ScriptsConnectLogInAndHearTheServerClose) {
    GameServerProcess server;
    Run("Velmor.AppConst.SocketAddress = '127.0.0.1'; Velmor.AppConst.SocketPort = " + std::to_string(server.Port()));
    // On 101 the script logs in with id 2, on the reply it sends id 4, and the server's close then
    // arrives as 103. The reply's fields must be read in the order they were written, with the
    // float last. The `return` in that branch skips the common insert, so the reply is listed
    // once, with its fields.
    Run(R"(
local nm = Velmor.LuaHelper.GetNetManager()
function Network.OnSocket(code, buffer)
  if code == 101 then
    local login = Velmor.ByteBuffer.New()
    login:WriteShort(2)
    login:WriteString("carol")
    nm:SendMessage(login)
  elseif code == 2 then
    local status, id, text = buffer:ReadInt(), buffer:ReadLong(), buffer:ReadString()
    table.insert(Network.seen, "2:" .. status .. ":" .. tostring(id) .. ":" .. text .. ":" .. buffer:ReadFloat())
    local bye = Velmor.ByteBuffer.New()
    bye:WriteShort(4)
    nm:SendMessage(bye)
    return
  end
  table.insert(Network.seen, tostring(code))
end
nm:SendConnect()
)");
    EXPECT_TRUE(engine().StepUntilReal([&] { return Seen().ends_with("103"); }, 5.0)) << Seen();
    // The id 9000000000001 does not fit in 32 bits, so it also shows that ReadLong keeps the full
    // value.
    EXPECT_EQ(Seen(), "101;2:0:9000000000001:welcome carol:1.5;103");
}

TEST_F(NetworkManagerTest, AFailedConnectReachesTheLogFiles) {
    RefusingPort refusing;
    AppConst::SetSocketAddress("127.0.0.1");
    AppConst::SetSocketPort(refusing.Port());
    network->SendConnect();
    const std::string logFile = LogWriter::currentLogPath();
    // The file is read anew on every check, and a file that does not exist yet counts as empty.
    auto logText = [&] { return platform::files::Exists(logFile) ? platform::files::ReadText(logFile) : std::string(); };
    // The event and the log line may arrive in different frames, so the wait needs both.
    EXPECT_TRUE(engine().StepUntilReal(
        [&] { return Seen() == "102" && logText().find("\tError: Connection refused\n") != std::string::npos; }, 5.0))
        << Seen() << "\n" << logText();
}

TEST_F(NetworkManagerTest, AConnectionTheServerClosesReachesTheLogFiles) {
    nettest::RawPeer peer;
    AppConst::SetSocketAddress("127.0.0.1");
    AppConst::SetSocketPort(peer.Port());
    network->SendConnect();
    // Accept blocks, so it runs on a thread of its own while this one steps the frames that the
    // client depends on.
    std::thread closer([&] {
        peer.Accept();
        peer.Close();
    });
    const std::string logFile = LogWriter::currentLogPath();
    auto logText = [&] { return platform::files::Exists(logFile) ? platform::files::ReadText(logFile) : std::string(); };
    EXPECT_TRUE(engine().StepUntilReal(
        [&] { return logText().find("\tError: Connection was closed by the server:>") != std::string::npos; }, 5.0))
        << Seen() << "\n" << logText();
    // `closer` uses `peer` and must be joined before either is destroyed. The check above is an
    // EXPECT, so a failure still gets here.
    closer.join();
}

TEST_F(NetworkManagerTest, ShutDownEndsTheConnectionAndLogsTheManagersEnd) {
    GameServerProcess server({"--greet"});
    AppConst::SetSocketAddress("127.0.0.1");
    AppConst::SetSocketPort(server.Port());
    network->SendConnect();
    // A received message proves that the connection is up, so the shutdown below ends a live one.
    EXPECT_TRUE(engine().StepUntilReal([&] { return Seen().find("1000") != std::string::npos; }, 5.0)) << Seen();
    // Shutting down explicitly, ahead of TearDown, leaves the log readable for the check on the
    // manager's last line.
    app->Shutdown();
    const auto info = Logged(platform::LogType::Log);
    EXPECT_NE(std::find(info.begin(), info.end(), "~NetworkManager was destroy"), info.end());
}

} // namespace
} // namespace velmor
