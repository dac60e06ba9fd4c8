// velmor-player test: busted files run inside the real host, as a CI job runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;

// Runs small busted specs through the player's test command and checks the exit code together with
// the report in plain, TAP or JUnit form. The fixture writes one spec file with a pass and a
// deliberate failure and one that passes, so a test picks its expected result by the path or
// filter it gives. JUnit reports are read in two ways: by searching the text for tags and
// attributes, and by a real XML parser where odd characters are the point.
class PlayerTestModeTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
    void SetUp() override {
        dir.Write("spec/mixed_spec.lua", R"(
describe("mixed", function()
  it("uses the real host", function()
    local b = Velmor.ByteBuffer.New()
    b:WriteShort(1001)
    assert.are.equal(2, #b:ToBytes())
    assert.is_not_nil(Velmor.LuaHelper.GetNetManager())
  end)
  it("fails on purpose", function() assert.are.equal("a", "b") end)
end)
)");
        // The beat handler is removed before the count is compared, so exactly the four frames
        // waited for are counted. The small tolerance absorbs rounding in the sum of frame times,
        // and the last Until shows that a condition never met returns false after its time instead
        // of raising an error.
        dir.Write("spec/waits_spec.lua", R"(
describe("waits", function()
  it("frames, seconds and conditions advance the engine", function()
    local beats = 0
    local function beat() beats = beats + 1 end
    UpdateBeat:Add(beat)
    Test.Frames(4)
    UpdateBeat:Remove(beat)
    assert.are.equal(4, beats)
    local t = Engine.Time()
    Test.Seconds(1.5)
    assert.is_true(Engine.Time() >= t + 1.5 - 1e-6)
    local f = Engine.FrameCount()
    assert.is_true(Test.Until(function() return Engine.FrameCount() >= f + 2 end))
    assert.is_false(Test.Until(function() return false end, 0.25))
  end)
end)
)");
    }
    ProcessResult Test(std::vector<std::string> extra) {
        // The fixed option comes before the caller's arguments because these may contain "--",
        // after which arguments are meant for busted.
        std::vector<std::string> argv{kPlayer, "test", "--quiet-host"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, dir.Str());
    }
};

// The opening tags named `element` in an XML text (busted writes attributes in any order).
std::vector<std::string> Tags(const std::string& xml, const std::string& element) {
    std::vector<std::string> tags;
    // The space after the name keeps longer names out: a search for "testsuite" does not match
    // "<testsuites ". A tag without attributes is not found either.
    for (size_t at = xml.find("<" + element + " "); at != std::string::npos; at = xml.find("<" + element + " ", at + 1))
        tags.push_back(xml.substr(at, xml.find('>', at) - at + 1));
    return tags;
}
// The leading space makes the match start at a whole attribute name, so name='x' is not found
// inside classname='x'.
bool Has(const std::string& tag, const std::string& attribute) { return tag.find(" " + attribute) != std::string::npos; }

TEST_F(PlayerTestModeTest, OnePassingAndOneFailingTestGiveExitOneAndJUnit) {
    auto r = Test({"spec/mixed_spec.lua", "-o", "junit"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto suites = Tags(r.out, "testsuites");
    ASSERT_EQ(suites.size(), 1u) << r.out;
    // A failed assertion has to count as a failure and not as an error, hence the check on both
    // totals.
    EXPECT_TRUE(Has(suites[0], "tests='2'") && Has(suites[0], "failures='1'") && Has(suites[0], "errors='0'")) << suites[0];
    auto cases = Tags(r.out, "testcase");
    ASSERT_EQ(cases.size(), 2u) << r.out;
    EXPECT_TRUE(Has(cases[0], "name='mixed uses the real host'") && Has(cases[0], "classname='spec/mixed_spec.lua:3'"))
        << cases[0];
    // A self-closed tag ends in "/>", so it can have no failure element inside.
    EXPECT_EQ(cases[0].back() == '>' && cases[0][cases[0].size() - 2] == '/', true) << "a pass has no failure: " << cases[0];
    EXPECT_TRUE(Has(cases[1], "name='mixed fails on purpose'")) << cases[1];
    EXPECT_NE(r.out.find("<failure>spec/mixed_spec.lua:9: Expected objects to be equal."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("</testsuites>"), std::string::npos) << "the report is whole";
}

TEST_F(PlayerTestModeTest, PassingRunsExitZeroInEachFormat) {
    struct Case {
        std::vector<std::string> args;
        const char* outHas;
    };
    // The last case runs the whole folder, which holds three tests, one of them failing. The
    // filter leaves only the passing "uses the real host", so the plan is 1..1 and the exit code
    // 0.
    const Case cases[] = {
        {{"spec/waits_spec.lua"}, "1 success / 0 failures / 0 errors"},
        {{"spec/waits_spec.lua", "-o", "tap"}, "ok 1 - waits frames, seconds and conditions advance the engine"},
        {{"spec/waits_spec.lua", "-o", "junit"}, "failures='0'"},
        {{"-o", "tap", "--", "--filter", "real host", "spec"}, "1..1"},
    };
    for (const auto& c : cases) {
        auto r = Test(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.outHas << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    }
}

TEST_F(PlayerTestModeTest, AJUnitReportFileIsWrittenOrRefusedBeforeAnySpecRuns) {
    dir.Write("marks/marks_spec.lua", R"(
describe("marks", function() it("leaves a mark", function() io.open("ran.txt", "w"):close() end) end)
)");
    auto r = Test({"marks", "-o", "junit", "--", "-Xoutput", "report.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "") << "the report goes to its file";
    std::ifstream report(dir.Path() / "report.xml");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(report), {}).find("name='marks leaves a mark'"), std::string::npos);

    struct Case {
        std::vector<std::string> busted;
        std::string why;
    };
    // Both spellings of the option are covered, with the value as its own argument and joined by
    // "=", each with a different reason why the file cannot be opened.
    const Case cases[] = {
        {{"-Xoutput", "missing/report.xml"}, "missing/report.xml: No such file or directory"},
        {{"-Xoutput=marks"}, "marks: Is a directory"},
    };
    for (const auto& c : cases) {
        // The successful run above, made in the same folder, left this mark; if it stayed, the
        // check that no spec ran would fail.
        std::filesystem::remove(dir.Path() / "ran.txt");
        std::vector<std::string> args{"marks", "-o", "junit", "--"};
        args.insert(args.end(), c.busted.begin(), c.busted.end());
        r = Test(args);
        EXPECT_EQ(r.exitCode, 2) << c.why;
        EXPECT_NE(r.err.find("velmor-player test: the report file cannot be written: " + c.why), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ran.txt")) << "no spec ran: " << c.why;
    }
}

TEST_F(PlayerTestModeTest, WhatACasePrintsIsItsJUnitSystemOutAndTheReportStaysValid) {
    // Control characters and broken UTF-8 (in output, a failure's message, a test's name) are
    // no XML: they become "?".
    dir.Write("prints/p_spec.lua", R"(
describe("out", function()
  it("prints", function() print("<tag> & \0 bad\255 ok \195\169", 1.5) io.write("w", 2, "\n") end)
  it("fails with \1 control", function() print("x") assert.are.equal("a\0", "b") end)
  it("is quiet", function() end)
end)
)");
    auto r = Test({"prints", "-o", "junit"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The length is given because the text contains a NUL, at which a plain C string would end
    // after 8 characters. All 17 bytes must arrive unchanged, since only the report replaces
    // characters.
    EXPECT_NE(r.err.find(std::string("<tag> & \0 bad\xff ok", 17)), std::string::npos) << "standard error has it as printed";
    const std::string report = dir.Write("report.xml", r.out);
    // Printing each name and its outputs with repr makes tabs and line breaks visible, so one
    // string comparison checks them exactly.
    auto parsed = RunProcess({"/usr/bin/python3", "-c",
                              "import sys, xml.dom.minidom as m\n"
                              "for c in m.parse(sys.argv[1]).getElementsByTagName('testcase'):\n"
                              "  outs = [n.firstChild.data for n in c.getElementsByTagName('system-out')]\n"
                              "  print(repr((c.getAttribute('name'), outs)))",
                              report});
    // The bytes 195 and 169 form a valid UTF-8 character and are kept, while the NUL and the lone
    // byte 255 each become "?". The quiet case has no system-out element at all, not an empty one.
    EXPECT_EQ(parsed.out, "('out prints', ['<tag> & ? bad? ok \xc3\xa9\\t1.5\\nw2\\n'])\n"
                          "('out fails with ? control', ['x\\n'])\n"
                          "('out is quiet', [])\n")
        << parsed.err << r.out;
    EXPECT_NE(r.out.find("(string) &apos;a?&apos;"), std::string::npos) << r.out;
}

TEST_F(PlayerTestModeTest, AFolderRunsEveryTestFileAndFailsIfAnyFails) {
    auto r = Test({"spec", "-o", "tap"});
    EXPECT_EQ(r.exitCode, 1);
    // Two tests in the mixed file and one in the waiting file make three.
    EXPECT_NE(r.out.find("1..3"), std::string::npos) << r.out;
    r = Test({"nowhere"});
    EXPECT_EQ(r.exitCode, 1) << "no tests found is no pass";
}

} // namespace
