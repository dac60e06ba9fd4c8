#pragma once
// Runs a program to completion and captures what it printed.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace velmor::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out, err;
};

// Called with the child's pid and its standard output so far, each time more arrives.
using OutputWatch = std::function<void(pid_t pid, const std::string& out)>;

// Runs `argv` (argv[0] a path) with `stdinText` on its standard input; waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workingDir = {},
                         const std::string& stdinText = {}, const OutputWatch& watch = {});

} // namespace velmor::test
