// The game manager's posts and pings against a real HTTP server on 127.0.0.1, with their
// Lua callbacks on the real VM.
#include <gtest/gtest.h>

#include "host/network/HttpRequests.h"
#include "host/startup/BootFixture.h"
#include "support/HttpTestServer.h"

using namespace velmor;
using platform::RuntimePlatform;

namespace {

// Sends posts and pings from a booted desktop game to a local server and reads back what reached
// the Lua callback. SetUp boots the game and defines onPost, which appends a record of its
// arguments to the Lua table `calls`. Replies arrive over later frames, so a test must step the
// engine, mostly through WaitForCalls, before it reads Calls. The conversion of text to ASCII is
// tested separately, without a boot.
class GameManagerHttpTest : public test::BootTest {
protected:
    test::HttpTestServer server;

    void SetUp() override {
        Boot(test::GamePackage().Place(dir, RuntimePlatform::LinuxPlayer));
        ASSERT_TRUE(RunBoot());
        // select('#', ...) counts the arguments, so an empty text still shows: "success" with
        // "pong" is recorded as "success|pong#2", an error with an empty text as "<error>|#2".
        Lua("calls = {} function onPost(...) calls[#calls + 1] = table.concat({...}, '|') .. '#' .. select('#', ...) end");
    }
    void TearDown() override {
        // The application goes first, so no request of its own is still open when the server
        // stops.
        app.reset();
        server.Stop();
    }
    std::vector<platform::lua::LuaValue> Lua(const std::string& code) { return lua()->GetLuaState()->DoString(code); }
    platform::lua::LuaFunction OnPost() { return lua()->GetLuaState()->GetFunction("onPost"); }
    // Every call of onPost: its arguments joined with "|", then "#" and their number.
    std::string Calls() { return Lua("return table.concat(calls, ';')")[0].AsString(); }
    // Waits for at least `n` calls, so a surplus call does not hang the test but shows up in
    // Calls.
    bool WaitForCalls(size_t n) {
        return engine().StepUntilReal([&] { return Lua("return #calls")[0].AsInteger() >= static_cast<int64_t>(n); }, 5);
    }
};

TEST(GameManagerAscii, EveryCharacterBeyondSevenBitsBecomesOneQuestionMark) {
    struct Case {
        const char* utf8;
        const char* ascii;
    };
    // The count follows characters, not bytes: the three bytes of U+20AC give one "?". Its literal
    // is split because a "b" straight after \xAC would be read as part of the hex escape.
    const Case cases[] = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"\xC3\xA9", "?"},                  // U+00E9
        {"a\xE2\x82\xAC" "b", "a?b"},       // U+20AC
        {"\xF0\x9F\x98\x80!", "?!"},        // U+1F600
        {"\x80\xC3", "??"},                 // broken sequences: one per byte
        {"{\"k\":\"\xE4\xB8\xAD\"}", "{\"k\":\"?\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(GameManager::AsciiBody(c.utf8), c.ascii) << c.utf8;
}

TEST_F(GameManagerHttpTest, PostDataSendsAsciiAndReportsSuccessOnce) {
    server.AcceptPosts("/post", "ignored reply");
    server.Start();
    // Held in a variable because the test looks afterwards at whether this handle was released.
    platform::lua::LuaFunction onPost = OnPost();
    gm()->PostData(server.Url("/post"), "\xC3\xA9", onPost);
    ASSERT_TRUE(WaitForCalls(1));
    // Gives a wrong second call the chance to arrive before the calls are read.
    engine().StepFrames(3);
    EXPECT_EQ(server.PostBodies("/post"), std::vector<std::string>{"\x3F"});
    EXPECT_EQ(Calls(), "success#1");
    EXPECT_TRUE(onPost == nullptr) << "the host releases onPost after its call";
}

TEST_F(GameManagerHttpTest, PostDataReportsTheErrorText) {
    server.AcceptPosts("/post", "ok", /*failures=*/1, 500);
    server.Start();
    gm()->PostData(server.Url("/post"), "data", OnPost());
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(Calls(), "HTTP/1.1 500 Internal Server Error#1");
    EXPECT_EQ(server.PostBodies("/post").size(), 1u) << "no retry";
}

TEST_F(GameManagerHttpTest, PingReportsSuccessWithTheTextOrTheErrorWithAnEmptyText) {
    server.Serve("/ping", "pong");
    server.Serve("/missing", "nothing here", 404);
    server.Start();
    gm()->Ping(server.Url("/ping"), OnPost());
    // Each ping is awaited before the next one starts, which fixes the order of the records
    // checked below.
    ASSERT_TRUE(WaitForCalls(1));
    gm()->Ping(server.Url("/missing"), OnPost());
    ASSERT_TRUE(WaitForCalls(2));
    // This address gives no HTTP status, and the error text may vary, so only the empty second
    // argument is checked for it.
    gm()->Ping("http://127.0.0.1:1/unreachable", OnPost());
    ASSERT_TRUE(WaitForCalls(3));
    std::string calls = Calls();
    EXPECT_EQ(calls.substr(0, calls.find(';')), "success|pong#2");
    EXPECT_NE(calls.find(";HTTP/1.1 404 Not Found|#2;"), std::string::npos) << calls;
    // Searching from the end finds the last "success". Position 0 means that it occurs only in the
    // first record.
    EXPECT_EQ(calls.rfind("success"), 0u) << "a failing ping never reports success: " << calls;
    EXPECT_NE(calls.substr(calls.rfind(';')).find("|#2"), std::string::npos) << calls;
}

TEST_F(GameManagerHttpTest, AFailingCallbackIsLoggedAndStillReleased) {
    server.Serve("/ping", "pong");
    server.Start();
    Lua("function broken() error('callback failed') end");
    platform::lua::LuaFunction broken = lua()->GetLuaState()->GetFunction("broken");
    gm()->Ping(server.Url("/ping"), broken);
    // Waits for the release itself, since this callback raises an error and leaves no record to
    // count.
    ASSERT_TRUE(engine().StepUntilReal([&] { return broken == nullptr; }, 5));
    EXPECT_TRUE(LoggedContaining(platform::LogType::Exception, "callback failed"));
}

TEST_F(GameManagerHttpTest, NoCallbackOnceTheGameManagerIsDeactivated) {
    server.Gated("/slow", "late", 4, 0);
    server.Start();
    gm()->Ping(server.Url("/slow"), OnPost());
    // The request must have reached the server before the deactivation. Otherwise the test would
    // only show that a ping was never sent.
    ASSERT_TRUE(engine().StepUntilReal([&] { return server.Requests("/slow") == 1; }, 5));
    gm()->Owner().SetActive(false); // the routine dies silently
    server.Release("/slow");
    // Leaves the released reply enough frames to arrive, so that an empty record means the
    // callback was dropped and not merely late.
    engine().StepFrames(60);
    EXPECT_EQ(Calls(), "");
}

} // namespace
