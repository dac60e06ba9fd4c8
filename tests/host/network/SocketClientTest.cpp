// The socket client against the real game server on loopback: connection events and their
// order, framing byte for byte, malformed input, and the connection lifecycle.
#include "NetworkTestSupport.h"

#include <fstream>

namespace velmor {
namespace {

using namespace nettest;
using testsupport::GameServerProcess;
using Bytes = std::vector<std::uint8_t>;

// The tests drive one SocketClient against a server process or a raw loopback peer, and check the
// events it queues, its log lines and the bytes on the wire. Its I/O runs on another thread, so
// they wait for results: WaitEvents moves queued events into the events list, which may be indexed
// only after that. Codes 101, 102 and 103 report a connect, a failure and a close by the peer,
// while a message is queued under its own id. A frame is a two-byte length, low byte first, and a
// payload that starts with a two-byte id, already read when a test gets the buffer.
Bytes Remaining(ByteBuffer& b) {
    Bytes out;
    while (b.Remaining() > 0) out.push_back(b.ReadByte());
    return out;
}

// Remaining needs a reader, which a buffer in write mode does not have. The buffers of the
// connection events are therefore inspected through ToBytes.
Bytes WrittenBytes(const std::shared_ptr<ByteBuffer>& b) { return b->ToBytes(); }

// An orderly close shows up as a read of no bytes and is marked Disconnect. The failures that give
// 102 on an open connection end in Exception instead.
const std::string kClosedByPeer = "Connection was closed by the server:>bytesRead < 1 Distype:>Disconnect";

class SocketClientTest : public SocketClientFixture {};

TEST_F(SocketClientTest, ConnectLogInAndPeerCloseGiveTheirEventsInOrder) {
    GameServerProcess server;
    client->ConnectServer("127.0.0.1", server.Port());
    Send(Login, [](ByteBuffer& b) { b.WriteString("alice"); }); // before 101: not connected yet
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ(events[0].code, 101);
    EXPECT_TRUE(events[0].data->IsWriteMode());
    EXPECT_TRUE(WrittenBytes(events[0].data).empty()) << "the connect event's buffer is empty";
    // The single line comes from the login sent too early. That message is dropped, not kept for
    // later, so exactly one login reply follows.
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{"client.connected----->>false"});
    EXPECT_TRUE(client->IsConnected());

    Send(Login, [](ByteBuffer& b) { b.WriteString("alice"); });
    ASSERT_TRUE(WaitEvents(2));
    ASSERT_EQ(events[1].code, Login);
    // The fields must be read in the order the server writes them. Zero bytes left at the end
    // shows that the reply holds nothing more.
    ByteBuffer& reply = *events[1].data;
    EXPECT_EQ(reply.ReadInt(), 0);
    EXPECT_EQ(reply.ReadLong(), 9000000000001);
    EXPECT_EQ(reply.ReadString(), "welcome alice");
    EXPECT_EQ(reply.ReadFloat(), 1.5f);
    EXPECT_EQ(reply.ReadDouble(), -2.25);
    EXPECT_EQ(reply.Remaining(), 0u);

    // A push request carries a count and the id to push under, so 1 and 1001 bring a single event
    // with code 1001.
    Send(Push, [](ByteBuffer& b) { b.WriteInt(1); b.WriteShort(1001); });
    Send(CloseRequest);
    ASSERT_TRUE(WaitEvents(4));
    EXPECT_EQ(Codes(), (std::vector<int>{101, Login, 1001, 103}));
    EXPECT_EQ(events[2].data->ReadInt(), 0);
    EXPECT_EQ(events[2].data->ReadString(), "push");
    // 103 is 0x67, written as a short with the low byte first.
    EXPECT_EQ(WrittenBytes(events[3].data), (Bytes{0x67, 0x00}));
    EXPECT_EQ(ClosedLine(), kClosedByPeer);
    EXPECT_FALSE(client->IsConnected());
}

TEST_F(SocketClientTest, TheServersCountHasEveryFrameEachWayPushesIncluded) {
    const std::string counts = dir.Str() + "/counts.txt";
    GameServerProcess server({"--count"}, counts);
    Connect(server.Port());
    Send(Push, [](ByteBuffer& b) { b.WriteInt(5); b.WriteShort(1001); });
    Send(Login, [](ByteBuffer& b) { b.WriteString("bob"); });
    // One connect event, five pushes and one login reply. The server's own count leaves out the
    // connect: it receives 2 messages and sends 5 + 1 = 6.
    ASSERT_TRUE(WaitEvents(1 + 5 + 1));
    // The counts file is read just once below, without waiting, so the server has to finish first.
    server.Stop();
    std::ifstream in(counts);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "velmor-game-server: 1 connections, messages received 2, sent 6");
}

TEST_F(SocketClientTest, ConnectEventComesBeforeAMessageTheServerSendsAtOnce) {
    GameServerProcess server({"--greet"});
    // The greeting can arrive right behind the connect, so the order is a race between the two,
    // and repeating it gives a wrong order more chances to show. From the second round on,
    // ConnectServer also replaces a live connection, and a stray event from the old one would
    // upset the expected codes.
    for (int round = 0; round < 20; ++round) {
        events.clear();
        client->ConnectServer("127.0.0.1", server.Port());
        ASSERT_TRUE(WaitEvents(2));
        ASSERT_EQ(Codes(), (std::vector<int>{101, Hello})) << "round " << round;
        EXPECT_EQ(events[1].data->ReadString(), "hello");
    }
    EXPECT_TRUE(ErrorLines().empty()) << "reconnecting closes the old connection without an event or a log line";
}

TEST_F(SocketClientTest, ReceivedFramesAreCutByteForByte) {
    GameServerProcess server;
    Connect(server.Port());

    // Two frames in one write; the first is the documented 05 00 E9 03 41 42 43.
    SendRaw({0x05, 0x00, 0xE9, 0x03, 0x41, 0x42, 0x43, 0x03, 0x00, 0xEA, 0x03, 0x44});
    // The length counts the id: 05 00 covers E9 03, which is 0x03E9 or 1001, and three more bytes.
    // The second frame has length 3, so id 1002 and a single byte.
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ(events[1].code, 1001);
    EXPECT_EQ(events[1].data->Remaining(), 3u);
    EXPECT_EQ(Remaining(*events[1].data), (Bytes{0x41, 0x42, 0x43}));
    EXPECT_EQ(events[2].code, 1002);
    EXPECT_EQ(Remaining(*events[2].data), Bytes{0x44});

    // A frame split inside its length field, one byte per read.
    std::uint64_t received = client->ReceivedByteCount();
    SendRaw({0x04});
    // Waiting until the client has counted the byte keeps it from being joined with the next piece
    // in one read.
    ASSERT_TRUE(WaitReceived(received, 1));
    SendRaw({0x00, 0xFF, 0xFF});
    ASSERT_TRUE(WaitReceived(received, 3));
    // No event is expected here, so the queue is drained directly. WaitEvents would have to wait
    // for its timeout.
    queue.Drain([&](SocketEvent& e) { events.push_back(std::move(e)); });
    EXPECT_EQ(events.size(), 3u) << "no event before the frame's last byte";
    SendRaw({0x07, 0x08});
    ASSERT_TRUE(WaitEvents(4));
    // The id FF FF must come out unsigned, as 65535 and not -1.
    EXPECT_EQ(events[3].code, 65535);
    EXPECT_EQ(Remaining(*events[3].data), (Bytes{0x07, 0x08}));

    // A message whose id is a connection code is queued under that code.
    SendRaw({0x02, 0x00, 0x67, 0x00});
    ASSERT_TRUE(WaitEvents(5));
    EXPECT_EQ(events[4].code, 103);
    // The code alone cannot tell this message from a real close. The read-mode buffer and the
    // connection that stays open do.
    EXPECT_TRUE(events[4].data->IsReadMode());
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(SocketClientTest, EveryFrameSplitAtEveryByteArrivesWhole) {
    GameServerProcess server({"--split", "--split-delay-us", "200"});
    Connect(server.Port());
    Send(Login, [](ByteBuffer& b) { b.WriteString("bob"); });
    // The text has two-byte UTF-8 characters, so the splitting also cuts through the middle of a
    // character.
    Send(Echo, [](ByteBuffer& b) { b.WriteInt(-7); b.WriteString("\xC3\xA9t\xC3\xA9"); });
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ(Codes(), (std::vector<int>{101, Login, Echo}));
    events[1].data->ReadInt();
    events[1].data->ReadLong();
    EXPECT_EQ(events[1].data->ReadString(), "welcome bob");
    EXPECT_EQ(events[2].data->ReadInt(), -7);
    EXPECT_EQ(events[2].data->ReadString(), "\xC3\xA9t\xC3\xA9");
    // A loose lower bound. The login reply takes 4 bytes of header and 35 of fields (4 + 8 + 11 +
    // 4 + 8), and the echo at least 13, before any string length is counted.
    EXPECT_GE(client->ReceivedByteCount(), 40u);
}

TEST_F(SocketClientTest, EmptyPayloadWaitsForAByteThenFailsTheConnectionWith102) {
    GameServerProcess server;
    Connect(server.Port());
    const std::uint64_t received = client->ReceivedByteCount();
    Send(ZeroFrame);
    ASSERT_TRUE(WaitReceived(received, 2));
    queue.Drain([&](SocketEvent& e) { events.push_back(std::move(e)); });
    EXPECT_EQ(Codes(), std::vector<int>{101}) << "00 00 alone gives no event";

    // More bytes make the client go on parsing. It takes the empty frame first, and reading an id
    // from no bytes fails, which ends the connection before the echo is reached.
    Send(Echo, [](ByteBuffer& b) { b.WriteInt(5); });
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(Codes(), (std::vector<int>{101, 102})) << "the echo behind the empty frame is not delivered";
    EXPECT_EQ(WrittenBytes(events[1].data), (Bytes{0x66, 0x00}));
    EXPECT_EQ(ClosedLine(),
              "Connection was closed by the server:>ByteBuffer.ReadShort: end of data (needs 2 bytes, 0 left) "
              "Distype:>Exception");
    EXPECT_FALSE(client->IsConnected());
    // By now the closing line has been logged, so a late echo or a second failure event would turn
    // up in this drain.
    queue.Drain([&](SocketEvent& e) { events.push_back(std::move(e)); });
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SocketClientTest, PayloadTooShortForAnIdIsAReceiveError) {
    GameServerProcess server;
    Connect(server.Port());
    // Three frames: 02 00 10 00 is id 16 with no body, 01 00 7F has one byte where an id needs
    // two, and 02 00 11 00 would be id 17. The last is well formed but lies behind the bad one, so
    // it gives no event.
    SendRaw({0x02, 0x00, 0x10, 0x00, 0x01, 0x00, 0x7F, 0x02, 0x00, 0x11, 0x00});
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ(Codes(), (std::vector<int>{101, 16, 102})) << "frames before the bad one are delivered first";
}

TEST_F(SocketClientTest, ConnectionResetByThePeerGives102) {
    GameServerProcess server;
    Connect(server.Port());
    // A reset makes the pending read fail with an error instead of reporting the end of the
    // stream, hence 102 and not 103.
    Send(ResetRequest);
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events[1].code, 102);
    EXPECT_EQ(WrittenBytes(events[1].data), (Bytes{0x66, 0x00}));
    const std::string line = ClosedLine();
    // The text in the middle comes from the system's error and can vary, so only the fixed start
    // and end are compared.
    EXPECT_EQ(line.rfind("Connection was closed by the server:>", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(" Distype:>Exception")) << line;
}

TEST_F(SocketClientTest, FailedConnectionAttemptsAreReportedAs102AndLoggedOnTheMainThread) {
    RefusingPort refusing;
    // The first attempt is turned down by the system, since the port is bound but nobody listens.
    // The second cannot even be tried, because 70000 is above 65535, the highest port.
    struct Case {
        const char* host;
        std::int32_t port;
        const char* logLine;
    } const cases[] = {
        {"127.0.0.1", refusing.Port(), "Connection refused"},
        {"127.0.0.1", 70000, "port 70000 is out of range"},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> loggedOn;
    // The listener notes which thread each error line is logged on, as the text in the log does
    // not show it.
    const auto watch = engine().Log().AddListener([&](const std::string&, const std::string&, platform::LogType type) {
        if (type == platform::LogType::Error) loggedOn.push_back(std::this_thread::get_id());
    });
    for (const auto& c : cases) {
        events.clear();
        loggedOn.clear();
        ClearLog();
        client->ConnectServer(c.host, c.port);
        ASSERT_TRUE(WaitEvents(1)) << c.logLine;
        EXPECT_EQ(Codes(), std::vector<int>{102});
        EXPECT_EQ(WrittenBytes(events[0].data), (Bytes{0x66, 0x00}));
        EXPECT_TRUE(ErrorLines().empty()) << "the line waits for the main thread's next frame";
        // WaitEvents does not step the engine, so this is the first frame since the attempt and
        // the one that writes the line.
        engine().Step();
        EXPECT_EQ(ErrorLines(), std::vector<std::string>{c.logLine});
        EXPECT_EQ(loggedOn, std::vector<std::thread::id>{mainThread});
        EXPECT_FALSE(client->IsConnected());
    }
    // The listener refers to a local vector, so it must be gone before the test returns. TearDown
    // could otherwise log into a destroyed object.
    engine().Log().RemoveListener(watch);
}

TEST_F(SocketClientTest, ReconnectingClosesTheOldConnectionAndStartsWithAnEmptyAccumulator) {
    GameServerProcess server;
    Connect(server.Port());
    // The half frame is left in the client's accumulator when the connection ends, which is the
    // state the next connect has to clear.
    Send(DropMidFrame); // half a frame, then the server closes
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events[1].code, 103);

    Connect(server.Port());
    Send(Echo, [](ByteBuffer& b) { b.WriteString("after"); });
    ASSERT_TRUE(WaitEvents(4));
    EXPECT_EQ(events[3].code, Echo) << "the broken frame's bytes must not prefix the new connection's";
    EXPECT_EQ(events[3].data->ReadString(), "after");

    // Connecting while connected: the old connection is closed, only the new one counts.
    Connect(server.Port());
    Send(Sessions);
    int open = 0;
    // The server may answer before it has noticed that the old connection is closed. A count above
    // 1 is therefore no failure: it is set back to 0 and asked for again, with one request under
    // way at a time. The answers are kept out of events so that the final list of codes stays
    // exact.
    ASSERT_TRUE(WaitUntil([&] {
        queue.Drain([&](SocketEvent& e) {
            if (e.code == Sessions) open = e.data->ReadInt();
            else events.push_back(std::move(e));
        });
        if (open == 1) return true;
        if (open > 1) {
            open = 0;
            Send(Sessions);
        }
        return false;
    })) << "the server still sees " << open << " connections";
    // No 102 or 103 stands before the last 101, because the client closes its own connection
    // without an event.
    EXPECT_EQ(Codes(), (std::vector<int>{101, 103, 101, Echo, 101}));
}

TEST_F(SocketClientTest, SendRefusesWhatItCannotFrameOrHasNoConnectionFor) {
    ByteBuffer notConnected;
    notConnected.WriteShort(Echo);
    client->SendMessage(notConnected);
    EXPECT_TRUE(notConnected.IsClosed()) << "the buffer is closed even though nothing was sent";
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{"client.connected----->>false"});

    GameServerProcess server;
    Connect(server.Port());
    ClearLog();
    ByteBuffer tooLong;
    tooLong.WriteShort(Echo);
    // The payload also holds the 2-byte id and the 4-byte length that WriteBuffer puts first, so a
    // string of MaxPayload - 6 bytes fills it exactly. One more makes 65536, which a two-byte
    // length cannot express.
    tooLong.WriteBuffer(std::string(SocketClient::MaxPayload - 2 - 4 + 1, 'x'));
    client->SendMessage(tooLong);
    EXPECT_TRUE(tooLong.IsClosed());
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{
                               "WriteMessage: a payload of 65536 bytes does not fit a frame (at most 65535); "
                               "nothing was sent"});

    // The largest payload goes through, and the stream is still in step behind it.
    Send(Echo, [](ByteBuffer& b) { b.WriteBuffer(std::string(SocketClient::MaxPayload - 2 - 4, 'y')); });
    // A wrong length on the large frame would make the client cut this one in the wrong place, so
    // 42 arriving intact shows that the framing held.
    Send(Echo, [](ByteBuffer& b) { b.WriteInt(42); });
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ(Codes(), (std::vector<int>{101, Echo, Echo}));
    EXPECT_EQ(events[1].data->ReadBuffer().size(), SocketClient::MaxPayload - 6);
    EXPECT_EQ(events[2].data->ReadInt(), 42);
    EXPECT_EQ(ErrorLines().size(), 1u);

    // A buffer made from bytes is in read mode and has nothing to send. That is reported by an
    // exception, unlike the refusals above, which log a line and return.
    ByteBuffer readMode(ByteArray{1, 0});
    EXPECT_THROW(client->SendMessage(readMode), NullObjectError);
}

// A peer that never reads: sends pile up to the bound, then SendMessage refuses with an error
// line instead of growing; once the peer reads, what was accepted arrives whole and in order.
TEST_F(SocketClientTest, SendsPastTheBoundAreRefusedWithAnErrorLine) {
    RawPeer peer;
    client->SetSendBound(1 << 20);
    client->ConnectServer("127.0.0.1", peer.Port());
    peer.Accept();
    ASSERT_TRUE(WaitEvents(1));
    // With 4 bytes of buffer length and 2 of frame length, each send is 60006 bytes. The bound is
    // 1048576, so 17 of them (1020102) fit even if the system takes none off the client's hands,
    // and an 18th would not. 400 sends come to about 24 MB.
    const std::string body(60000, 'x');
    int accepted = 0;
    for (int i = 0; i < 400 && ErrorLines().empty(); ++i) {
        ByteBuffer m;
        m.WriteBuffer(body);
        client->SendMessage(m);
        // A send counts only if no error line exists once it has returned, so the refused one that
        // ends the loop is left out.
        accepted += ErrorLines().empty();
    }
    ASSERT_FALSE(ErrorLines().empty()) << "24 MB never refused";
    EXPECT_NE(ErrorLines().back().find("was not sent"), std::string::npos) << ErrorLines().back();
    EXPECT_LE(client->SendingByteCount(), std::size_t(1 << 20));
    EXPECT_GE(accepted, 17) << "a megabyte of 60 KB frames goes out unrefused";
    // Reading frees the client to write out its backlog. The size is exact: a refused frame that
    // had gone out in part would put foreign bytes in the stream, and a lost one would leave the
    // read short after its five-second limit.
    const Bytes all = peer.Read(std::size_t(accepted) * (2 + 4 + body.size()));
    EXPECT_EQ(all.size(), std::size_t(accepted) * (2 + 4 + body.size())) << "every accepted frame arrives";
    // The peer can have the last bytes before the client has handled the completion of that write,
    // so the count is awaited.
    EXPECT_TRUE(WaitUntil([&] { return client->SendingByteCount() == 0; }));
}

TEST_F(SocketClientTest, WritesGoOutFramedWholeAndInCallOrder) {
    RawPeer peer;
    client->ConnectServer("127.0.0.1", peer.Port());
    peer.Accept();
    ASSERT_TRUE(WaitEvents(1));

    ByteBuffer b;
    for (std::uint8_t v : {0x01, 0x00, 0x02, 0x00}) b.WriteByte(v);
    client->SendMessage(b);
    // Four payload bytes give the prefix 04 00, and the payload follows unchanged.
    EXPECT_EQ(peer.Read(6), (Bytes{0x04, 0x00, 0x01, 0x00, 0x02, 0x00}));

    // A burst of sends of many sizes: each frame whole, none interleaved, in order.
    Bytes expected;
    for (int i = 0; i < 3000; ++i) {
        ByteBuffer m;
        m.WriteInt(i);
        // 37 and 1500 share no factor, so the 3000 rounds go through every size from 0 to 1499
        // twice.
        m.WriteBuffer(std::string(static_cast<std::size_t>((i * 37) % 1500), static_cast<char>(i)));
        // The bytes are copied before the send, because SendMessage closes the buffer.
        const Bytes payload = m.ToBytes();
        expected.push_back(static_cast<std::uint8_t>(payload.size()));
        expected.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        expected.insert(expected.end(), payload.begin(), payload.end());
        client->SendMessage(m);
    }
    // The peer starts to read only after the whole burst, about 2.3 MB, so the client has to hold
    // what the system does not take, without an error line.
    EXPECT_EQ(peer.Read(expected.size()), expected);
    EXPECT_TRUE(ErrorLines().empty());

    // Everything sent has been read by now. Closing a socket with unread data can reset the
    // connection, and the client would then report 102.
    peer.Close();
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events[1].code, 103);
}

// Frames of every size that matters to the reads (one byte, a few, around the 8192-byte read,
// the largest) in one stream, through a queue whose bound is smaller than the largest frame:
// each arrives once, whole and in order, whatever reads and turns it was cut from, and the
// queue never holds more than its bound plus one read and the frame that read completes.
TEST_F(SocketClientTest, FramesOfEverySizeArriveWholeAndInOrderThroughASmallBound) {
    constexpr std::size_t kBound = 32 << 10;
    queue.SetByteBound(kBound);
    RawPeer peer;
    client->ConnectServer("127.0.0.1", peer.Port());
    peer.Accept();
    ASSERT_TRUE(WaitEvents(1));

    // The sizes include the id, so 2 is a message without a body. With its length field, a payload
    // of 8190 makes a frame of exactly 8192 bytes, and its neighbours fall just past that.
    const std::size_t sizes[] = {2, 3, 15, 1000, 8190, 8191, 8192, 8193, 30000, 65535};
    std::vector<Bytes> payloads;
    Bytes stream;
    for (int i = 0; i < 400; ++i) {
        Bytes payload(sizes[i % std::size(sizes)]);
        // The pattern starts at a different value in neighbouring messages, so shifted, lost or
        // exchanged bytes show up in the comparison.
        for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<std::uint8_t>(i * 31 + k);
        // The first two bytes are overwritten with the id. For i = 300 they are 0x2C and 0x11,
        // which read as 0x112C, that is 0x1000 + 300.
        payload[0] = static_cast<std::uint8_t>(i);
        payload[1] = static_cast<std::uint8_t>(0x10 + i / 256); // the id: 0x1000 + i
        stream.push_back(static_cast<std::uint8_t>(payload.size()));
        stream.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        stream.insert(stream.end(), payload.begin(), payload.end());
        payloads.push_back(std::move(payload));
    }
    // The stream is about 5 MB, and the client stops reading when the queue is full, so this write
    // can block until events are drained. Done on the test's own thread, it would wait for a drain
    // that comes only after it.
    std::thread writer([&] { peer.Write(stream); });
    std::size_t held = 0;
    const bool all = WaitUntil(
        [&] {
            held = std::max(held, queue.Bytes());
            queue.Drain([&](SocketEvent& e) { events.push_back(std::move(e)); });
            return events.size() >= 1 + payloads.size();
        },
        std::chrono::seconds(60));
    // The join comes before the assertion, which returns on failure. Destroying a thread that is
    // still joinable ends the whole process.
    writer.join();
    ASSERT_TRUE(all) << events.size() - 1 << " of " << payloads.size() << " messages";
    // The wait accepts any larger number as well, so this is the check that finds a message
    // delivered twice.
    ASSERT_EQ(events.size(), 1 + payloads.size());
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        SocketEvent& e = events[1 + i];
        ASSERT_EQ(e.code, 0x1000 + int(i)) << "message " << i;
        ASSERT_EQ(Remaining(*e.data), Bytes(payloads[i].begin() + 2, payloads[i].end())) << "message " << i;
    }
    EXPECT_EQ(client->ReceivedMessageCount(), payloads.size());
    EXPECT_EQ(client->ReceivedByteCount(), stream.size());
    // PeakBytes is the queue's own maximum. The samples in held are taken between drains and can
    // miss it, so they only appear in the failure text.
    EXPECT_LE(queue.PeakBytes(), kBound + SocketClient::MAX_READ + 2 + SocketClient::MaxPayload)
        << "peak " << queue.PeakBytes() << ", seen " << held;
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(SocketClientTest, ConnectsOverIPv6) {
    GameServerProcess server({"--ipv6"});
    // ::1 is the IPv6 loopback address, given as text through the same call as an IPv4 one.
    Connect(server.Port(), "::1");
    Send(Echo, [](ByteBuffer& b) { b.WriteLong(-1); });
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events[1].data->ReadLong(), -1);
}

TEST_F(SocketClientTest, RemovingTheClientMidStreamEndsCleanlyAndQueuesNothingMore) {
    GameServerProcess server;
    Connect(server.Port());
    // Two million messages are far more than the 100000 bytes awaited next, so the stream is still
    // running when the client is removed.
    Send(Stream, [](ByteBuffer& b) { b.WriteInt(2000000); });
    ASSERT_TRUE(WaitUntil([&] { return client->ReceivedByteCount() > 100000; }));
    const auto started = std::chrono::steady_clock::now();
    client->OnRemove();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // The size is taken after OnRemove returns. From here on the I/O thread must add nothing, and
    // the later connect, the second OnRemove and the destructor must leave the number as it is.
    const std::size_t queued = queue.Size();
    client->ConnectServer("127.0.0.1", server.Port()); // ignored for good
    client->OnRemove();
    client.reset();
    EXPECT_EQ(queue.Size(), queued);
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(SocketClientTest, DestroyingTheClientWhileConnectingOrSendingIsSafe) {
    GameServerProcess server;
    for (int i = 0; i < 20; ++i) {
        auto c = std::make_unique<SocketClient>(queue);
        c->OnRegister();
        c->ConnectServer("127.0.0.1", server.Port());
        // Even rounds destroy the client right after ConnectServer, with the attempt possibly
        // still under way. Odd rounds wait for the connection and destroy it behind 50 sends, each
        // asking for 100 pushes under id 7. All clients share the fixture's queue, which outlives
        // them.
        if (i % 2) {
            ASSERT_TRUE(WaitUntil([&] { return c->IsConnected(); })) << "client " << i;
            for (int k = 0; k < 50; ++k) {
                ByteBuffer b;
                b.WriteShort(Push);
                b.WriteInt(100);
                b.WriteShort(7);
                c->SendMessage(b);
            }
        }
    }
    // A connection the client ends itself ends without an event: only connects and pushes.
    queue.Drain([&](SocketEvent& e) {
        EXPECT_TRUE(e.code == 101 || e.code == 7) << e.code;
    });
    EXPECT_TRUE(ErrorLines().empty());

    // And the server sees every one of them closed: only this fixture's client is left.
    Connect(server.Port());
    int open = 0;
    Send(Sessions);
    ASSERT_TRUE(WaitUntil([&] {
        queue.Drain([&](SocketEvent& e) {
            if (e.code == Sessions) open = e.data->ReadInt();
        });
        // Zero means that no answer has come yet. Above 1, the server has not finished closing the
        // earlier clients, so it is asked again.
        if (open == 1) return true;
        if (open > 1) {
            open = 0;
            Send(Sessions);
        }
        return false;
    })) << "the server still sees " << open << " connections";
}

} // namespace
} // namespace velmor
