#pragma once
// The diagnostics tests' application, and a way to run the standard archive tools on what
// the tests write.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "support/AppFixture.h"

namespace velmor::test {

// An application as on a device: the persistent data folder exists, the console is quiet.
class DiagnosticsTest : public AppTest {
protected:
    explicit DiagnosticsTest(platform::RuntimePlatform platform = platform::RuntimePlatform::LinuxPlayer) {
        MakeApp(platform);
        std::filesystem::create_directories(Persistent());
        engine().Log().SetConsoleEnabled(false);
    }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CommandResult {
    int exitCode;
    std::string output;
};

// Runs a shell command (tests only; arguments are the tests' own temporary paths).
inline CommandResult RunCommand(const std::string& command) {
    CommandResult r{-1, {}};
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Lists an archive with Debian's Python: one "name method size" line per entry, then the
// result of testzip() ("ok" or the first bad entry).
inline CommandResult PythonZipList(const std::string& archive, const std::string& password = "") {
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "pwd = sys.argv[2].encode() if len(sys.argv) > 2 else None\n"
        "for i in z.infolist():\n"
        "    data = z.read(i, pwd=pwd)\n"
        "    print(i.filename, i.compress_type, len(data))\n"
        "if pwd: z.setpassword(pwd)\n"
        "print(z.testzip() or 'ok')\n";
    std::ofstream(archive + ".py") << script;
    return RunCommand("/usr/bin/python3 '" + archive + ".py' '" + archive + "'" +
                      (password.empty() ? "" : " '" + password + "'"));
}

} // namespace velmor::test
