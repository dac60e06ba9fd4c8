// velmor-player test in CI: its limits and stop signals end a hanging or looping spec, the
// report on standard output stays a valid document, and the exit code names what happened.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "support/PlayerPath.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;

// Runs the player as a child process on Lua specs written to a temporary folder and judges it from
// outside, by exit code, by what it wrote to each stream and, for whole-run limits, by the time it
// took. A limit on the run expects exit 3, a case that overruns its own time-out expects exit 1
// with the next case still run, and a signal expects 128 plus its number. The signal case also
// needs a callback that reads the output while the child is alive, so that the signal arrives
// during the wait.
class PlayerTestLimitsTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    void SetUp() override {
        // The printed text holds a bare "<" and "&", which would break the XML report if it
        // reached standard output. The wait of 2000 frames is twenty times the 100 frames allowed
        // below, so the limit falls inside it.
        dir.Write("spec/a_spec.lua", R"(
describe("suite", function()
  it("passes and prints", function() print("<not xml") io.write("& neither\n") end)
  it("waits on frames", function() Test.Frames(2000) end)
  it("never runs after a limit", function() end)
end)
)");
        dir.Write("loop/b_spec.lua", R"(
describe("loop", function()
  it("spins in Lua", function() local x = 0 while true do x = x + 1 end end)
  it("runs after the case's time-out", function() end)
end)
)");
        // The flush matters: the signal test waits for this line, and unflushed text could sit in
        // a buffer for as long as the case hangs.
        dir.Write("hang/c_spec.lua", R"(
describe("hang", function()
  it("is done", function() end)
  it("waits forever", function()
    io.output():write("# waiting\n") io.output():flush() -- a TAP comment on the report's stream
    Test.Until(function() return false end, 1e9)
  end)
end)
)");
    }
    ProcessResult Test(std::vector<std::string> args, const velmor::test::OutputWatch& watch = {}) {
        args.insert(args.begin(), {kPlayer, "test"});
        return RunProcess(args, dir.Str(), "", watch);
    }
    // Parses `xml` with a real XML parser; "ok" or the parser's complaint.
    std::string ParseXml(const std::string& xml) {
        // Errors are appended to the output, so a comparison with "ok\n" also fails when the
        // parser prints anything to standard error.
        std::string file = dir.Write("report.xml", xml);
        auto r = RunProcess({"/usr/bin/python3", "-c", "import sys, xml.dom.minidom as m; m.parse(sys.argv[1]); print('ok')", file});
        return r.out + r.err;
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(PlayerTestLimitsTest, ALimitEndsTheRunWithTheReportWrittenAndExitThree) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* errorNames;
    };
    const Case cases[] = {
        {"frames of a wait", {"spec", "-o", "junit", "--frames", "100"}, "limit reached at frame 101 (--frames)"},
        {"engine seconds of a wait", {"spec", "-o", "junit", "--seconds", "1"}, "(--seconds)"},
        {"wall time of a loop in Lua", {"loop", "-o", "junit", "--timeout", "1"}, "limit reached (--timeout)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        auto r = Test(c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(ParseXml(r.out), "ok\n") << r.out;
        // Only tags count here, because an attribute such as errors='1' has no "<" before it.
        EXPECT_EQ(Count(r.out, "<error"), 1u) << r.out;
        EXPECT_NE(r.out.find(c.errorNames), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("never runs"), std::string::npos) << "the rest is skipped";
    }
    // What the specs print goes to standard error.
    auto r = Test({"spec", "-o", "junit", "--frames", "100"});
    EXPECT_NE(r.err.find("<not xml"), std::string::npos);
    EXPECT_NE(r.err.find("& neither"), std::string::npos);
}

TEST_F(PlayerTestLimitsTest, ACaseThatOutlivesTestTimeoutErrorsAndTheRunGoesOn) {
    // The half second applies to each case, not to the run, so the loop is reported as a failed
    // case and the run ends with the exit code of a failure, not of a limit.
    auto r = Test({"loop", "-o", "TAP", "--test-timeout", "0.5"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("not ok 1 - loop spins in Lua"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--test-timeout"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ok 2 - loop runs after the case's time-out"), std::string::npos) << r.out;

    // A loop compiled by the JIT (in a module, not a spec file) runs no hook: past the grace
    // period the process ends, exit 3.
    dir.Write("jit/spin.lua", "return function() local x = 0 while true do x = x + 1 end end");
    dir.Write("jit/spec/spin_spec.lua", "describe('jit', function() it('spins', function() require('spin')() end) end)");
    // Started directly because Test() runs in the fixture's folder, while here jit has to be the
    // working folder for spec/ and the module spin to be found.
    r = RunProcess({kPlayer, "test", "-o", "TAP", "--test-timeout", "0.5"}, dir.Str() + "/jit");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("limit reached (--test-timeout); the scripts did not stop"), std::string::npos) << r.err;
}

TEST_F(PlayerTestLimitsTest, TheFirstSignalEndsTheRunWithTheReportSoFar) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        bool sent = false;
        auto r = Test({"hang", "-o", "TAP"}, [&](pid_t pid, const std::string& out) {
            // The callback gets the output so far, which still contains the marker on later calls;
            // without the flag the child would be signalled again and again.
            if (!sent && out.find("# waiting") != std::string::npos) {
                sent = true;
                kill(pid, signal);
            }
        });
        EXPECT_TRUE(sent);
        // SIGINT is 2 and SIGTERM 15, so the codes are 130 and 143.
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        EXPECT_NE(r.out.find("not ok 2 - hang waits forever"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(signal == SIGINT ? "interrupted by SIGINT" : "stopped by SIGTERM"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("1..2"), std::string::npos) << "the report is whole: " << r.out;
    }
}

TEST_F(PlayerTestLimitsTest, ExecEndsAtItsLimitWhateverTheScriptDoes) {
    // A loop the JIT compiled never runs a hook: past the grace period the process ends, exit 3.
    for (const char* code : {"while true do end", "UpdateBeat:Add(function() local t = {} for i = 1, 1e12 do t[1] = i end end)"}) {
        SCOPED_TRACE(code);
        const auto start = std::chrono::steady_clock::now();
        auto r = RunProcess({kPlayer, "exec", "-e", code, "--timeout", "0.5"}, dir.Str());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find("limit reached"), std::string::npos) << r.err;
    }
}

} // namespace
