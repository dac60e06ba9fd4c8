// A run whose script only waits for a socket or a download steps no empty frames: it sleeps
// in the kernel until I/O or a limit comes, on either clock (the CPU it saves is measured in
// bench/).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/HttpTestServer.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::kPlayer;
using velmor::test::RunProcess;

// Listens and never reads: the kernel completes the connection, no answer ever comes.
class SilentListener {
public:
    SilentListener() {
        m_Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_Fd, 16);
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_Port = ntohs(a.sin_port);
    }
    ~SilentListener() { close(m_Fd); }
    int Port() const { return m_Port; }

private:
    int m_Fd = -1;
    int m_Port = 0;
};

TEST(PlayerIdleTest, AScriptWaitingForAnAnswerStepsNoEmptyFrames) {
    velmor::test::TempDir dir;
    SilentListener silent;
    const std::string script = dir.Write("wait.lua", R"(
Velmor.AppConst.SocketAddress = "127.0.0.1"
Velmor.AppConst.SocketPort = tonumber(arg[1])
local net = Velmor.LuaHelper.GetNetManager()
Network = {
  OnSocket = function(id)
    if id == 101 then
      local b = Velmor.ByteBuffer.New()
      b:WriteShort(1)
      net:SendMessage(b)
      print("asked")
    end
  end,
  Unload = function() end,
}
net:SendConnect()
)");
    for (const bool realtime : {false, true}) {
        std::vector<std::string> argv{kPlayer, "exec", script, "--timeout", "0.5"};
        if (realtime) argv.push_back("--realtime");
        argv.insert(argv.end(), {"--", std::to_string(silent.Port())});
        auto r = RunProcess(argv, dir.Str());
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_NE(r.out.find("asked"), std::string::npos) << "the connection was made: " << r.out << r.err;
        const auto at = r.err.find("limit reached at frame ");
        ASSERT_NE(at, std::string::npos) << r.err;
        const long frames = std::atol(r.err.c_str() + at + 23);
        // Spinning, half a second is hundreds of thousands of frames; waiting, a handful (the
        // real-time clock still counts a frame each third of a second).
        EXPECT_LT(frames, 20) << (realtime ? "real-time clock: " : "fixed clock: ") << r.err;
    }
}

TEST(PlayerIdleTest, AScriptWaitingForADownloadStepsNoEmptyFrames) {
    velmor::test::TempDir dir;
    velmor::test::HttpTestServer server;
    server.Delayed("/late", "late but whole", 400);
    server.Drip("/dripped", std::string(600, 'd'), 100, 50);
    server.Start();
    const std::string script = dir.Write("download.lua", R"(
local frame = Engine.FrameCount()
HttpDownloader.New():Download(arg[1], Velmor.LuaHelper.GetGameManager(), function(d)
  print("got " .. d.text:sub(1, 14) .. " frames " .. (Engine.FrameCount() - frame))
  Engine.Quit(0)
end)
)");
    for (const char* path : {"/late", "/dripped"}) {
        for (const bool realtime : {false, true}) {
            SCOPED_TRACE(std::string(path) + (realtime ? ", real-time clock" : ", fixed clock"));
            std::vector<std::string> argv{kPlayer, "exec", script, "--timeout", "10"};
            if (realtime) argv.push_back("--realtime");
            argv.insert(argv.end(), {"--", server.Url(path)});
            auto r = RunProcess(argv, dir.Str());
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            const auto at = r.out.find(" frames ");
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_EQ(r.out.substr(0, at), std::string("got ") + (path == std::string("/late") ? "late but whole" : std::string(14, 'd')));
            // Held to the wall clock, 0.3 to 0.4 s of frames are 20 or more; waiting in the
            // kernel, the download ends within a few frames (the real-time clock still steps
            // one each third of a second, and one for each piece that arrives).
            EXPECT_LT(std::atol(r.out.c_str() + at + 8), realtime ? 15 : 5) << r.out;
        }
    }
}

} // namespace
