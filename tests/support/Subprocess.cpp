/*
 * Forks a child with its three standard streams on pipes, hands it the input text, then collects
 * both outputs until each reaches end of file, and reaps it last. Polling the two outputs together
 * keeps a child that fills one pipe from stalling while the parent reads the other.
 */
#include "support/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <csignal>
#include <stdexcept>

namespace velmor::test {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workingDir,
                         const std::string& stdinText, const OutputWatch& watch) {
    std::signal(SIGPIPE, SIG_IGN); // a child that never reads its input must not end the test
    int out[2], err[2], in[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        // A failed chdir or exec shows up as exit code 127; _exit skips the exit handlers and
        // stdio buffers inherited from the parent.
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent holds a write end open, the reads below never see end of file.
    close(out[1]);
    close(err[1]);
    close(in[0]);
    // Small texts only: the whole text fits the pipe, so this never blocks on the child.
    if (!stdinText.empty() && write(in[1], stdinText.data(), stdinText.size()) < 0) {
    }
    close(in[1]);
    ProcessResult r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the finished stream keeps its slot and the
                // indexes stay valid.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
                if (i == 0 && watch) watch(pid, r.out);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 128 + 9 = 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

} // namespace velmor::test
