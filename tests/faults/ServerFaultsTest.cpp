// The bundled game server asked for far more than any test needs: 2^31-1 pushes to a client
// that reads a little and leaves. The server's memory stays small and it serves the next
// client.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/GameServerProcess.h"

namespace velmor::test {
namespace {

int Connect(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SendFrame(int fd, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> f{std::uint8_t(payload.size()), std::uint8_t(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    ASSERT_EQ(::send(fd, f.data(), f.size(), 0), ssize_t(f.size()));
}

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(ServerFaults, AHugePushCostsLittleAndStopsWhenTheClientGoes) {
    testsupport::GameServerProcess server;
    const long before = RssKb(server.Pid());
    int fd = Connect(server.Port());
    ASSERT_GE(fd, 0);
    // Push (3): Int count, Short id.
    SendFrame(fd, {3, 0, 0xff, 0xff, 0xff, 0x7f, 0x39, 0x30});
    std::vector<std::uint8_t> buf(1 << 16);
    size_t got = 0;
    while (got < (4u << 20)) {
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    const long during = RssKb(server.Pid());
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // real I/O: the server notices the close
    // Every push made up front would be gigabytes; a chunk at a time is a few megabytes (more
    // under AddressSanitizer, which holds freed chunks in quarantine).
    constexpr long kBoundKb = 200 * 1024;
    EXPECT_LT(during - before, kBoundKb) << "kB grown while pushing";
    EXPECT_LT(RssKb(server.Pid()) - before, kBoundKb);

    // The next client is served: Echo (1) comes back.
    fd = Connect(server.Port());
    ASSERT_GE(fd, 0);
    SendFrame(fd, {1, 0, 'h', 'i'});
    std::uint8_t reply[6];
    size_t r = 0;
    while (r < sizeof reply) {
        const ssize_t n = ::recv(fd, reply + r, sizeof reply - r, 0);
        ASSERT_GT(n, 0);
        r += size_t(n);
    }
    EXPECT_EQ(reply[4], 'h');
    ::close(fd);
}

} // namespace
} // namespace velmor::test
