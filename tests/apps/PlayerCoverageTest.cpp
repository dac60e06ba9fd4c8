// velmor-player --coverage: the LCOV tracefile of a run, read back by Debian's lcov and
// genhtml and checked line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::RunProcess;

// Runs Lua scripts under velmor-player with --coverage and compares the tracefile it leaves with
// counts worked out by hand. ParseLcov turns the tracefile into one Record for each source path,
// which the tests then look up by line or by function. The scripts are run by exec, test and run
// in turn, and lcov and genhtml read one tracefile as an independent check. The player works in
// the temporary folder, so relative paths given to it are found there afterwards.
const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";

// A branch not taken (line 14), a function never called (7-9), a loop on one line that
// calls a function (12), a coroutine that yields and resumes on one line (19).
const char* kFixture = R"(local M = {}

function M.add(a, b)
  return a + b
end

local function never()
  return "never"
end

local total = 0
for i = 1, 3 do total = M.add(total, i) end
if total > 100 then
  print("big")
else
  print("small", total)
end
local co = coroutine.create(function()
  coroutine.yield(1)
  return 2
end)
coroutine.resume(co)
coroutine.resume(co)
Engine.Quit(0)
)";

// A file that cannot be opened reads as an empty string, which ParseLcov turns into no records, so
// the size checks catch it.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Record {
    std::map<int, long> lines;              // DA
    std::map<std::string, long> functions;  // FNDA
    std::map<std::string, int> functionLines; // FN
    // -1 until the totals are read, so a tracefile without them cannot match a real count.
    int found = -1, hit = -1;
};

// The tracefile's records by source path.
std::map<std::string, Record> ParseLcov(const std::string& text) {
    std::map<std::string, Record> records;
    // Points to the record that the last SF line opened. The other lines write through it
    // unchecked, so SF must come first. Adding to a std::map does not move its elements, so the
    // pointer stays good.
    Record* r = nullptr;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A line without a colon, such as end_of_record, comes through whole, since npos + 1 is 0,
        // and then matches no prefix.
        auto value = line.substr(line.find(':') + 1);
        auto comma = value.find(',');
        // A path that appears twice goes on filling the same record, where a later value replaces
        // the earlier one and is not added to it.
        if (line.starts_with("SF:")) r = &records[value];
        else if (line.starts_with("DA:")) r->lines[std::stoi(value)] = std::stol(value.substr(comma + 1));
        else if (line.starts_with("FNDA:")) r->functions[value.substr(comma + 1)] = std::stol(value);
        else if (line.starts_with("FN:")) r->functionLines[value.substr(comma + 1)] = std::stoi(value);
        else if (line.starts_with("LF:")) r->found = std::stoi(value);
        else if (line.starts_with("LH:")) r->hit = std::stoi(value);
    }
    return records;
}

class PlayerCoverageTest : public ::testing::Test {
protected:
    velmor::test::TempDir dir;
};

TEST_F(PlayerCoverageTest, CountsEachLineExactlyAndTheStandardToolsReadIt) {
    const std::string script = dir.Write("game/fixture.lua", kFixture);
    const std::string trace = (dir.Path() / "exec.info").generic_string();
    auto run = RunProcess({kPlayer, "exec", script, "--coverage", trace, "--quiet-host"}, dir.Str());
    ASSERT_EQ(0, run.exitCode) << run.err;
    auto records = ParseLcov(ReadText(trace));
    ASSERT_EQ(1u, records.size()) << ReadText(trace); // the runtime's own scripts are left out
    const Record& r = records.begin()->second;
    // The path is made canonical first, because the temporary folder may be reached through a link
    // while the tracefile holds the resolved path.
    EXPECT_EQ(std::filesystem::weakly_canonical(script).generic_string(), records.begin()->first);
    // The lines where a statement starts. Line 12 counts each iteration of its loop's body; line
    // 18 once (the function it defines runs later, and the resume continues its pass); 8 and 14
    // never; 7 defines a function (that runs); blank lines, `else` and `end` hold no statement.
    const std::map<int, long> expected{{1, 1},  {3, 1},  {4, 3},  {7, 1},  {8, 0},  {11, 1}, {12, 3}, {13, 1},
                                       {14, 0}, {16, 1}, {18, 1}, {19, 1}, {20, 1}, {22, 1}, {23, 1}, {24, 1}};
    EXPECT_EQ(expected, r.lines);
    // The function given to coroutine.create has no name, so it is reported by the line it starts
    // on.
    EXPECT_EQ((std::map<std::string, long>{{"M.add", 3}, {"never", 0}, {"function@18", 1}}), r.functions);
    EXPECT_EQ(7, r.functionLines.at("never"));
    // The expected map has 16 lines, and two of them, 8 and 14, have a count of 0, which leaves 14
    // hit.
    EXPECT_EQ(16, r.found);
    EXPECT_EQ(14, r.hit);

    auto summary = RunProcess({"/usr/bin/lcov", "--summary", trace}, dir.Str());
    ASSERT_EQ(0, summary.exitCode) << summary.err;
    const std::string said = summary.out + summary.err;
    // 14 / 16 is 87.5%. Of the three functions only never was not called, which gives 66.7%.
    EXPECT_NE(std::string::npos, said.find("lines......: 87.5% (14 of 16 lines)")) << said;
    EXPECT_NE(std::string::npos, said.find("functions..: 66.7% (2 of 3 functions)")) << said;
    auto html = RunProcess({"/usr/bin/genhtml", "-q", "-o", "html", trace}, dir.Str());
    ASSERT_EQ(0, html.exitCode) << html.out << html.err;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "html" / "index.html"));
    const std::string page = ReadText(dir.Path() / "html" / "game" / "fixture.lua.gcov.html");
    EXPECT_NE(std::string::npos, page.find("print(&quot;big&quot;)")) << "the source is shown beside its counts";

    // Sharded runs: two tracefiles merged by lcov -a add their counts.
    auto merged = RunProcess({"/usr/bin/lcov", "-q", "-a", trace, "-a", trace, "-o", "merged.info"}, dir.Str());
    ASSERT_EQ(0, merged.exitCode) << merged.err;
    EXPECT_EQ(6, ParseLcov(ReadText(dir.Path() / "merged.info")).begin()->second.lines.at(12));
}

TEST_F(PlayerCoverageTest, TestModeCountsTheGameNotBustedAndPatternsRefineIt) {
    dir.Write("game/Score.lua", "local Score = {}\nfunction Score.double(x)\n  return x * 2\nend\nreturn Score\n");
    dir.Write("spec/score_spec.lua", R"(local Score = require("game.Score")
describe("score", function()
  it("doubles", function() assert.are.equal(4, Score.double(2)) end)
end)
)");
    auto run = RunProcess({kPlayer, "test", "--quiet-host", "--coverage", "all.info"}, dir.Str());
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    auto records = ParseLcov(ReadText(dir.Path() / "all.info"));
    std::vector<std::string> paths;
    // Cuts the temporary folder and the slash after it, leaving paths relative to the game.
    for (const auto& [path, record] : records) paths.push_back(path.substr(dir.Str().size() + 1));
    // Nothing of busted may show up here, though it ran the spec. The map keeps its paths sorted,
    // so the order is fixed.
    EXPECT_EQ((std::vector<std::string>{"game/Score.lua", "spec/score_spec.lua"}), paths);
    EXPECT_EQ(1, records.begin()->second.lines.at(3));

    // The pattern starts with a star and still has to match a file in the spec folder, so the star
    // reaches across slashes.
    run = RunProcess({kPlayer, "test", "--quiet-host", "--coverage", "game.info", "--coverage-exclude", "*_spec.lua"},
                     dir.Str());
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(1u, ParseLcov(ReadText(dir.Path() / "game.info")).size());
    run = RunProcess({kPlayer, "test", "--quiet-host", "--coverage", "spec.info", "--coverage-include", "spec/*"},
                     dir.Str());
    ASSERT_EQ(0, run.exitCode) << run.err;
    auto only = ParseLcov(ReadText(dir.Path() / "spec.info"));
    ASSERT_EQ(1u, only.size());
    EXPECT_TRUE(only.begin()->first.ends_with("spec/score_spec.lua"));
}

TEST_F(PlayerCoverageTest, RunCountsAGameFromItsSourceFolderFromItsFirstChunkOn) {
    // This is the source folder itself, with no bundle built first, so the records must name the
    // scripts under its lua folder.
    const std::string demo = VELMOR_SOURCE_DIR "/examples/demo";
    auto run = RunProcess({kPlayer, "run", demo, "--data", dir.Str() + "/data", "--frames", "600", "--coverage", "run.info"},
                          dir.Str());
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("[demo] done")) << run.out;
    auto records = ParseLcov(ReadText(dir.Path() / "run.info"));
    const std::string lua = std::filesystem::weakly_canonical(demo + "/lua").generic_string();
    // An ASSERT, because at() below would throw if the record were missing; the message then shows
    // the whole tracefile.
    ASSERT_TRUE(records.count(lua + "/Main.lua")) << ReadText(dir.Path() / "run.info");
    const Record& main = records.at(lua + "/Main.lua");
    EXPECT_EQ(main.found, main.hit) << "Main.lua runs whole, before the first frame";
    EXPECT_GT(records.at(lua + "/game/ShopPanel.lua").hit, 50);
}

TEST_F(PlayerCoverageTest, AnUnwritablePathFailsBeforeTheRun) {
    // The script's first act is to leave a file in its working folder, so that file's absence
    // proves that the script did not run.
    const std::string script = dir.Write("x.lua", "io.open('ran', 'w'):close() Engine.Quit(0)");
    auto run = RunProcess({kPlayer, "exec", script, "--coverage", "missing/folder/c.info"}, dir.Str());
    // The folder missing/folder does not exist. The player must notice this at the start, with
    // exit code 2, and not after the run, when the counts would be lost.
    EXPECT_EQ(2, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("cannot write the coverage file missing/folder/c.info")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ran"));
}

} // namespace
