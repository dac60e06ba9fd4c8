#pragma once
// Runs a program to completion and captures what it printed.
#include <string>
#include <vector>

namespace velmor::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs `argv` (argv[0] a path) with `stdinText` on its standard input; waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workingDir = {});

} // namespace velmor::test
