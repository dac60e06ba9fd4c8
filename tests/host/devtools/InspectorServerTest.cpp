// The inspector's parts below the page: its HTTP server on a real loopback socket, the queue
// that hands work to the main thread, and the Lua console.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <lua.hpp>

#include "host/devtools/inspector/HttpServer.h"
#include "host/devtools/inspector/LuaConsole.h"
#include "host/devtools/inspector/MainThreadQueue.h"

namespace {

using namespace velmor::devtools;

// Sends `request` and reads the whole answer (the server closes each connection).
std::string Exchange(int port, const std::string& request) {
    // The caller gets everything the server sends on one connection. EXPECT_EQ on the connect only
    // records a failure, so after a refused connection the rest still runs and the answer comes
    // back empty.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // MSG_NOSIGNAL makes a send to an already closed connection return an error; without it
    // SIGPIPE would end the whole test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out;
    char block[4096];
    // An answer may arrive in pieces, so blocks are appended until recv returns 0 (the server
    // closed) or -1. A server that kept the connection open would hang the test here.
    for (ssize_t n; (n = recv(fd, block, sizeof block, 0)) > 0;) out.append(block, size_t(n));
    close(fd);
    return out;
}

TEST(InspectorServerTest, AnswersRoutesAndRefusesBadRequests) {
    // Port 0 lets the system pick a free port, which Port() then reports, so the test does not
    // depend on a fixed number.
    HttpServer server("127.0.0.1", 0);
    server.Route("GET", "/echo", [](const HttpRequest& r) { return Reply{200, "text/plain", r.Query("x")}; });
    // The request sends "X-A" and the handler asks for "x-a": at() would throw unless header names
    // were stored in lower case.
    server.Route("POST", "/body", [](const HttpRequest& r) { return Reply{200, "text/plain", r.headers.at("x-a") + ":" + r.body}; });
    server.Start(2);
    const int port = server.Port();
    struct Case {
        std::string request, status, body;
    };
    // The body is searched for anywhere in the answer, so an empty one checks the status alone.
    // 70000 is above 64 KiB (65536), and that request sends no body: the refusal has to come from
    // the declared length. The 20000 letters hold no line end, so they must be refused without
    // waiting for one.
    const Case cases[] = {
        {"GET /echo?x=a%20b+c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 200 OK", "a b c"},
        {"GET /echo?x=1 HTTP/1.1\r\nHost: localhost:9000\r\n\r\n", "HTTP/1.1 200 OK", "1"},
        {"GET /echo?x=1 HTTP/1.1\r\nHost: [::1]:9000\r\n\r\n", "HTTP/1.1 200 OK", "1"},
        // A page of another site whose name was made to resolve here (DNS rebinding).
        {"GET /echo?x=1 HTTP/1.1\r\nHost: evil.example:9000\r\n\r\n", "HTTP/1.1 403 Forbidden", "loopback name only"},
        {"POST /body HTTP/1.1\r\nX-A: 1\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 200 OK", "1:hello"},
        {"GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "no such page"},
        {"POST /echo HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
        {"POST /body HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", "HTTP/1.1 413 Payload Too Large", "64 KiB"},
        {"POST /body HTTP/1.1\r\nContent-Length: lots\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"nonsense\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {std::string(20000, 'a'), "HTTP/1.1 400 Bad Request", "too long"},
    };
    for (const auto& c : cases) {
        std::string answer = Exchange(port, c.request);
        EXPECT_TRUE(answer.starts_with(c.status)) << c.request.substr(0, 60) << "\n" << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        EXPECT_NE(answer.find(c.body), std::string::npos) << answer;
    }
    // A second server on the same port is refused with the reason.
    try {
        // The first server still holds the port, so the constructor itself must throw; ADD_FAILURE
        // is reached only if it returns.
        HttpServer twice("127.0.0.1", port);
        ADD_FAILURE() << "bound twice";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot serve the inspector on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
    }
}

TEST(InspectorServerTest, WorkRunsOnTheMainThreadAtTheNextFrameAndNeverBlocksOnceClosed) {
    velmor::platform::EngineOptions options;
    options.settingsFile = ":memory:";
    velmor::platform::Engine engine(options);
    MainThreadQueue queue(engine);
    const auto main = std::this_thread::get_id();
    // Run blocks its caller until a frame does the work, so it is called from a second thread
    // while this one keeps stepping the engine. The loop steps until the answer is there, so it
    // does not matter which frame picks the work up.
    auto asked = std::async(std::launch::async, [&] {
        return queue.Run([&] { return Reply{200, "text/plain", std::this_thread::get_id() == main ? "main" : "other"}; },
                         std::chrono::seconds(10));
    });
    while (asked.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) engine.Step();
    auto reply = asked.get();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "main");
    // No frame comes: the caller gives up after its wait; once closed, at once.
    EXPECT_FALSE(queue.Run([] { return Reply{}; }, std::chrono::milliseconds(20)));
    // The wait is 30 seconds but the result is expected within 5, so only Close() can have
    // released the caller, not its own timeout.
    auto waiting = std::async(std::launch::async, [&] { return queue.Run([] { return Reply{}; }, std::chrono::seconds(30)); });
    // Gives the other thread time to enter Run. Should it be later than that, it meets a closed
    // queue and gets the same empty result.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Close();
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(queue.Run([] { return Reply{}; }, std::chrono::seconds(30)));
}

TEST(InspectorServerTest, TheConsoleEvaluatesLikeAnInterpreterAndChecksItsToken) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    struct Case {
        const char* code;
        nlohmann::json expected;
    };
    // The cases share one Lua state and run in order: the third reads the x set by the second. An
    // expression yields its values as text, nil included, and a statement yields an empty list,
    // written as json::array() because empty braces would not make one.
    const Case cases[] = {
        {"1 + 1", {{"ok", true}, {"results", {"2"}}}},
        {"x = 5", {{"ok", true}, {"results", nlohmann::json::array()}}},
        {"x, 'a', nil", {{"ok", true}, {"results", {"5", "a", "nil"}}}},
        {"error('boom', 0)", {{"ok", false}, {"error", "boom"}}},
        {"if then", {{"ok", false}, {"error", "console:1: unexpected symbol near 'then'"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(EvaluateLua(L, c.code), c.expected) << c.code;
    // Neither results nor error messages may stay on the stack, which is checked after the failing
    // chunks too.
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);

    EXPECT_TRUE(TokenMatches("secret-token", "secret-token"));
    // One character short, one too many and a different case: neither a matching prefix nor a
    // match that ignores case is enough.
    for (const char* wrong : {"", "secret-toke", "secret-token!", "Secret-token"}) EXPECT_FALSE(TokenMatches(wrong, "secret-token"));
    // Two equal strings still do not match when they are empty, so an empty expected token admits
    // nobody.
    EXPECT_FALSE(TokenMatches("", ""));
}

} // namespace
