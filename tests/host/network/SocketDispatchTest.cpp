// The batched dispatch of a frame's socket events to Network.OnSocket: one call per event in
// queue order within the frame, received messages as byte views that read exactly as
// ByteBuffer does (results and error texts), script errors, views handed back to the host, a
// command registered in place of the socket command, and a burst larger than the queue's
// bound delivered whole from the real game server.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "LuaAppFixture.h"
#include "NetworkTestSupport.h"
#include "host/core/AppConst.h"
#include "host/core/ControllerCommand.h"
#include "host/core/NotiConst.h"
#include "host/network/SocketClient.h"
#include "host/network/SocketCommand.h"

namespace velmor {
namespace {

// One run holding a message per body, as the socket client queues a read's frames.
std::shared_ptr<MessageRun> Frames(std::uint16_t id, const std::vector<ByteArray>& bodies) {
    auto run = std::make_shared<MessageRun>();
    for (const ByteArray& body : bodies) {
        const std::size_t length = body.size() + 2;
        const std::uint8_t head[] = {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(id),
                                     std::uint8_t(id >> 8)};
        run->bytes.insert(run->bytes.end(), std::begin(head), std::end(head));
        run->bytes.insert(run->bytes.end(), body.begin(), body.end());
        ++run->count;
    }
    return run;
}

ByteArray Body(std::int32_t i, const std::string& s) {
    ByteBuffer w;
    w.WriteInt(i);
    w.WriteString(s);
    return w.ToBytes();
}

class SocketDispatchTest : public LuaAppTest {
protected:
    SocketEventQueue& Queue() { return NetworkManager::Events(); }
};

TEST_F(SocketDispatchTest, EveryEventQueuedWhenTheFrameBeginsReachesOnSocketOnceInOrderThatFrame) {
    Run("Network.kinds = {} local record = Network.OnSocket "
        "function Network.OnSocket(code, buffer) Network.kinds[#Network.kinds + 1] = type(buffer) .. ':' .. tostring(buffer) "
        "record(code, buffer) end");
    Queue().Add(101, std::make_shared<ByteBuffer>());
    Queue().AddRun(Frames(1001, {Body(1, "a"), Body(2, "b")}));
    Queue().Add(1001, Message(1001, 3, "c"));
    Queue().AddRun(Frames(1001, {Body(4, "d")}));
    Queue().Add(103, std::make_shared<ByteBuffer>());
    engine().Step();
    EXPECT_EQ(Seen(), "101;1001:1:a;1001:2:b;1001:3:c;1001:4:d;103");
    EXPECT_EQ(Run("return table.concat(Network.kinds, ',')"),
              "userdata:Velmor.ByteBuffer,table:Velmor.ByteBuffer,table:Velmor.ByteBuffer,userdata:Velmor.ByteBuffer,"
              "table:Velmor.ByteBuffer,userdata:Velmor.ByteBuffer")
        << "received messages travel as views, other events as the buffers queued with them";
    engine().StepFrames(2);
    EXPECT_EQ(Run("return Network.calls"), "6") << "an empty queue calls nothing";
}

// The same reads on a view and on a ByteBuffer over the same body give the same results and
// the same errors, position included.
TEST_F(SocketDispatchTest, ViewsReadAndFailExactlyAsByteBuffers) {
    Run(R"(
Network.byCode = {}
local function try(buffer, op, ...)
  local args = {...}
  local ok, r = pcall(function() local v = buffer[op](buffer, unpack(args)) return v end) -- no tail call: keep the position
  if type(r) == "userdata" then r = "bytes#" .. #r .. ":" .. tostring(r) end
  return tostring(ok) .. "=" .. tostring(r)
end
local script = {
  {"ReadByte"}, {"ReadShort"}, {"ReadInt"}, {"ReadLong"}, {"ReadFloat"}, {"ReadDouble"}, {"ReadString"},
  {"ReadBytes"}, {"ReadBuffer"}, {"ReadByte"}, {"WriteInt", 1}, {"ToBytes"}, {"WriteBytes"}, {"Flush"},
  {"Close"}, {"ReadByte"}, {"ReadString"}, {"WriteByte", 1},
}
function Network.OnSocket(code, buffer)
  local out = {}
  for _, step in ipairs(script) do out[#out + 1] = try(buffer, unpack(step)) end
  local ok, err = pcall(function() Velmor.LuaHelper.GetNetManager():SendMessage(buffer) end)
  out[#out + 1] = tostring(ok) .. "=" .. tostring(err)
  local list = Network.byCode[code % 100] or {}
  list[#list + 1] = table.concat(out, "\n")
  Network.byCode[code % 100] = list
end
)");
    const std::vector<ByteArray> bodies = {
        {},
        {0x7F},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
        {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x7F, 0x40, 0x49, 0x0F, 0xDB, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 'h', 'i'},
        {1, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0, 'a', 'b', 3, 0, 0, 0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0xC3, 0xA9, 5, 0, 0, 0, 'x', 'y'},
    };
    for (const ByteArray& body : bodies) {
        Queue().AddRun(Frames(1, {body})); // a view
        auto buffer = std::make_shared<ByteBuffer>(body);
        Queue().Add(2, buffer);          // a ByteBuffer over the same bytes
    }
    engine().Step();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string view = Run("return Network.byCode[1][" + n + "]");
        const std::string buffer = Run("return Network.byCode[2][" + n + "]");
        EXPECT_EQ(view, buffer) << "body " << i;
        if (i == 0) {
            EXPECT_NE(view.find("ByteBuffer.ReadByte: end of data (needs 1 bytes, 0 left)"), std::string::npos) << view;
            EXPECT_NE(view.find("false=(string):5: ByteBuffer.ReadByte"), std::string::npos) << view;
        }
    }
}

TEST_F(SocketDispatchTest, AnErrorInOnSocketConsumesItsEventAndTheRestFollowNextFrame) {
    Run(R"(
local record = Network.OnSocket
function Network.OnSocket(code, buffer)
  record(code, buffer)
  if #Network.seen == 2 then error("bad message") end
end)");
    Queue().AddRun(Frames(1001, {Body(1, "a"), Body(2, "b"), Body(3, "c")}));
    Queue().Add(103, std::make_shared<ByteBuffer>());
    engine().Step();
    EXPECT_EQ(Seen(), "1001:1:a;1001:2:b");
    const auto exceptions = Logged(platform::LogType::Exception);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("bad message"), std::string::npos) << exceptions[0];
    engine().Step();
    EXPECT_EQ(Seen(), "1001:1:a;1001:2:b;1001:3:c;103");
    EXPECT_EQ(Queue().Bytes(), 0u);
}

// Once the dispatch loop is compiled, a view the script does not keep costs no allocation:
// what a frame of 20,000 messages allocates is about the runs' own bytes (an allocated view
// would add some 80 bytes a message). The loop's code is built into the program as bytecode,
// where a table template among its fields would stop the compiler from sinking the views.
TEST_F(SocketDispatchTest, ViewsTheScriptDoesNotKeepAllocateNothingOnceCompiled) {
    if (Run("return tostring(jit and jit.status())") != "true") GTEST_SKIP() << "no JIT compiler here";
    Run(R"(
Network.sum = 0
function Network.OnSocket(code, buffer) Network.sum = Network.sum + buffer:ReadInt() end)");
    const auto frame = [&](int runs) {
        for (int r = 0; r < runs; ++r) {
            std::vector<ByteArray> bodies;
            for (int i = 0; i < 1000; ++i) bodies.push_back(Body(i, "x"));
            Queue().AddRun(Frames(1001, bodies));
        }
        engine().Step();
    };
    frame(2); // compiles the loop
    Run("collectgarbage() collectgarbage('stop') Network.before = collectgarbage('count')");
    frame(20);
    const double perMessage = std::stod(Run("return (collectgarbage('count') - Network.before) * 1024 / 20000"));
    Run("collectgarbage('restart')");
    EXPECT_EQ(Run("return Network.sum"), std::to_string(22 * 499500));
    EXPECT_LT(perMessage, 40) << "bytes allocated per message";
}

// What the queue holds and how often the stopped reader was woken, at each OnSocket call.
std::vector<std::string>* g_HeldAtCall = nullptr;
int g_Resumed = 0;
int RecordHeld(lua_State*) {
    g_HeldAtCall->push_back(std::to_string(NetworkManager::Events().Bytes()) + "/" + std::to_string(g_Resumed));
    return 0;
}

// A run's bytes stop counting against the bound once its last message has been dispatched, and
// a reader the bound stopped is woken as soon as dispatch brings the queue down to half the
// bound, while the rest of the frame's batch is still being dispatched.
TEST_F(SocketDispatchTest, ARunIsReleasedAfterItsLastMessageAndTheReaderWokenAtHalfTheBound) {
    std::vector<std::string> held;
    g_HeldAtCall = &held;
    g_Resumed = 0;
    lua_State* L = lua->GetLuaState()->Thread();
    lua_pushcfunction(L, RecordHeld);
    lua_setglobal(L, "RecordHeld");
    Run("local record = Network.OnSocket function Network.OnSocket(code, buffer) RecordHeld() record(code, buffer) end");
    Queue().SetResume([] { ++g_Resumed; });
    const auto run = [] { return Frames(1001, {Body(1, "a"), Body(2, "b")}); }; // 22 bytes
    Queue().SetByteBound(44);
    EXPECT_TRUE(Queue().AddRun(run()));
    EXPECT_FALSE(Queue().AddRun(run())) << "44 bytes: at the bound, the reader stops";
    engine().Step();
    EXPECT_EQ(Seen(), "1001:1:a;1001:2:b;1001:1:a;1001:2:b");
    EXPECT_EQ(held, (std::vector<std::string>{"44/0", "44/0", "22/1", "22/1"}))
        << "bytes held / wake-ups at each call: woken while the second run was still to go";
    EXPECT_EQ(Queue().Bytes(), 0u);
    EXPECT_EQ(g_Resumed, 1);

    // An error in the second run: the first is released, what is left of the second stays
    // counted until it is dispatched next frame.
    Run("local record = Network.OnSocket function Network.OnSocket(code, buffer) record(code, buffer) "
        "if #Network.seen == 7 then error('bad message') end end");
    Queue().AddRun(run());
    Queue().AddRun(run());
    engine().Step();
    EXPECT_EQ(Queue().Bytes(), 11u) << "the second run's last message";
    engine().Step();
    EXPECT_EQ(Seen(), "1001:1:a;1001:2:b;1001:1:a;1001:2:b;1001:1:a;1001:2:b;1001:1:a;1001:2:b");
    EXPECT_EQ(Queue().Bytes(), 0u);
    g_HeldAtCall = nullptr;
}

TEST_F(SocketDispatchTest, AViewFedBackThroughAddEventReturnsNextFrameAsItselfAtItsPosition) {
    Run(R"(
function Network.OnSocket(code, buffer)
  if code == 1001 then
    Network.first = buffer
    Network.head = buffer:ReadInt()
    Velmor.NetworkManager.AddEvent(7, buffer)
  elseif code == 7 then
    Network.back = tostring(rawequal(buffer, Network.first)) .. ":" .. Network.head .. ":" .. buffer:ReadString()
  end
end)");
    Queue().AddRun(Frames(1001, {Body(42, "tail")}));
    engine().Step();
    EXPECT_EQ(Run("return tostring(Network.back)"), "nil") << "queued during the frame: dispatched next frame";
    engine().Step();
    EXPECT_EQ(Run("return Network.back"), "true:42:tail");
}

TEST_F(SocketDispatchTest, AMissingOnSocketIsLoggedPerEventAndTheEventsAreConsumed) {
    Run("Network.OnSocket = nil");
    Queue().AddRun(Frames(1001, {Body(1, "a"), Body(2, "b")}));
    Queue().Add(103, std::make_shared<ByteBuffer>());
    engine().Step();
    int missing = 0;
    for (const auto& line : Logged(platform::LogType::Warning))
        missing += line.find("Lua function Network.OnSocket does not exist") != std::string::npos;
    EXPECT_EQ(missing, 3);
    EXPECT_TRUE(Queue().Empty());
}

// A command registered in place of the socket command sees every event as before: one
// notification per event, in order, with a ByteBuffer behind the message id.
std::vector<std::string>* g_CommandSaw = nullptr;
struct RecordingCommand : ControllerCommand {
    void Execute(IMessage& message) override {
        const auto* event = std::any_cast<SocketEvent>(&message.Body());
        g_CommandSaw->push_back(std::to_string(event->code) + ":" +
                                std::to_string(event->data ? event->data->Remaining() : 0));
    }
};

TEST_F(SocketDispatchTest, ACommandRegisteredInsteadOfTheSocketCommandSeesEachEvent) {
    std::vector<std::string> saw;
    g_CommandSaw = &saw;
    AppFacade::Instance().RegisterCommand<RecordingCommand>(NotiConst::DISPATCH_MESSAGE);
    Queue().AddRun(Frames(1001, {Body(1, "a"), Body(2, "bc")}));
    Queue().Add(103, std::make_shared<ByteBuffer>());
    Queue().AddRun(Frames(1002, {{9}}));
    engine().Step();
    EXPECT_EQ(saw, (std::vector<std::string>{"1001:7", "1001:8", "103:0", "1002:1"}));
    EXPECT_EQ(Run("return Network.calls"), "0");
    AppFacade::Instance().RegisterCommand<SocketCommand>(NotiConst::DISPATCH_MESSAGE);
    g_CommandSaw = nullptr;
}

// 8 MB from the game server through a 256 KiB queue: every message arrives, in order, while
// the queue never holds more than its bound plus one read (and the frame it completes).
TEST_F(SocketDispatchTest, ABurstLargerThanTheBoundIsDeliveredWholeWithinTheBound) {
    constexpr std::size_t kBound = 256 << 10, kMargin = SocketClient::MAX_READ + 0x10000 + 2;
    constexpr int kMessages = 550000; // 15-byte frames
    Queue().SetByteBound(kBound);
    testsupport::GameServerProcess server;
    AppConst::SetSocketAddress("127.0.0.1");
    AppConst::SetSocketPort(server.Port());
    Run(R"(
Network.items, Network.next, Network.outOfOrder = 0, 0, 0
function Network.OnSocket(code, buffer)
  if code == 101 then
    local ask = Velmor.ByteBuffer.New()
    ask:WriteShort(6)
    ask:WriteInt()" + std::to_string(kMessages) + R"()
    Velmor.LuaHelper.GetNetManager():SendMessage(ask)
  elseif code == 1001 then
    local i = buffer:ReadInt()
    if i ~= Network.next or buffer:ReadString() ~= "hello" then Network.outOfOrder = Network.outOfOrder + 1 end
    Network.next, Network.items = i + 1, Network.items + 1
  elseif code == 1002 then
    Network.done = buffer:ReadInt()
  end
end
Velmor.LuaHelper.GetNetManager():SendConnect()
)");
    int frames = 0;
    EXPECT_TRUE(engine().StepUntilReal(
        [&] {
            ++frames;
            return Run("return tostring(Network.done)") != "nil";
        },
        60.0));
    EXPECT_EQ(Run("return Network.items"), std::to_string(kMessages));
    EXPECT_EQ(Run("return Network.outOfOrder"), "0");
    EXPECT_LE(Queue().PeakBytes(), kBound + kMargin) << "peak " << Queue().PeakBytes();
    EXPECT_GT(frames, int(kMessages * 15 / (kBound + kMargin))) << "the burst needed many frames";
}

} // namespace
} // namespace velmor
