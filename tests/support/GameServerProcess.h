#pragma once
// Starts the real velmor-game-server as a child process on a free loopback port and stops it
// again. Header-only, so tests and benchmarks can both use it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace velmor::testsupport {

class GameServerProcess {
public:
    // `args` are extra command-line flags ("--greet", "--split", "--ipv6", ...); the server's
    // standard error goes to `errorFile` when one is given (its "--count" line, for one).
    explicit GameServerProcess(std::vector<std::string> args = {}, const std::string& errorFile = {}) {
        const std::string exe = std::string(VELMOR_BINARY_DIR) + "/tools/velmor-game-server";
        if (access(exe.c_str(), X_OK) != 0)
            throw std::runtime_error("game server not built: " + exe + " (build target velmor-game-server)");
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> argv{exe, "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const int rc = posix_spawn(&m_Pid, exe.c_str(), &actions, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("could not start " + exe);
        }
        m_Port = ReadPort(out[0]);
        close(out[0]);
    }

    ~GameServerProcess() { Stop(); }

    // Stops the server (SIGTERM) and waits for it; it prints its counts as it ends.
    void Stop() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Pid = -1;
        }
    }

    GameServerProcess(const GameServerProcess&) = delete;
    GameServerProcess& operator=(const GameServerProcess&) = delete;

    std::uint16_t Port() const { return m_Port; }
    pid_t Pid() const { return m_Pid; }

private:
    // The first line of the server's output is its port; waits at most five seconds.
    std::uint16_t ReadPort(int fd) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
            char buf[64];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, std::size_t(n));
        }
        const unsigned long port = std::strtoul(line.c_str(), nullptr, 10);
        if (port == 0 || port > 65535) throw std::runtime_error("game server printed no port: '" + line + "'");
        return static_cast<std::uint16_t>(port);
    }

    pid_t m_Pid = -1;
    std::uint16_t m_Port = 0;
};

} // namespace velmor::testsupport
