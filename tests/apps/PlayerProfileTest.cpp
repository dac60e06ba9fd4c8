// velmor-player --profile-trace / --profile-folded: the frame profiler's trace (Chrome
// trace-event JSON) and folded stacks of a run whose update calls one hot Lua function.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::RunProcess;

using velmor::test::kPlayer;

// Profiles a script with one costly Lua function and reads back both files the player wrote: the
// JSON trace, sorted by event category, and the folded stacks, taken line by line. The second test
// covers outputs that cannot be opened, one that fails while being written, and a mode that does
// not take the option. ReadText gives an empty string for a missing file, so the exit code is
// checked before its result is parsed.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each update builds 20000 small tables and sums over them, which gives a sampler time to land
// inside the work. The script quits on its 120th update, the number the frame count below is held
// to.
constexpr const char* kHotScript = R"(local function Churn(n)
  local t, s = {}, 0
  for i = 1, n do t[i] = { x = i, y = math.sin(i) } end
  for i = 1, n do s = s + t[i].x * t[i].y end
  return s
end
HotSpot = {}
function HotSpot.Work() return Churn(20000) end
local frames = 0
UpdateBeat:Add(function()
  HotSpot.Work()
  frames = frames + 1
  if frames == 120 then Engine.Quit(0) end
end)
)";

TEST(PlayerProfileTest, TheTraceHoldsEveryPhaseOfEachFrameAndTheHotLuaFunction) {
    velmor::test::TempDir dir;
    const std::string script = dir.Write("hot.lua", kHotScript);
    auto r = RunProcess({kPlayer, "exec", script, "--quiet-host", "--profile-trace", dir.Str() + "/trace.json", "--profile-folded",
                         dir.Str() + "/stacks.folded"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const auto trace = nlohmann::json::parse(ReadText(dir.Str() + "/trace.json"));
    std::set<std::string> phases;
    std::set<std::string> threads;
    int frames = 0;
    bool hot = false;
    for (const auto& e : trace.at("traceEvents")) {
        // Metadata events name the threads and carry no duration, so they are taken out before the
        // checks that apply to timed events.
        if (e.at("ph") == "M") {
            if (e.at("name") == "thread_name") threads.insert(e.at("args").at("name").get<std::string>());
            continue;
        }
        ASSERT_EQ(e.at("ph"), "X");
        ASSERT_GE(e.at("dur").get<double>(), 0);
        const std::string name = e.at("name");
        if (e.at("cat") == "phase") phases.insert(name);
        // The name is matched up to the colon after the path, which leaves the line number open.
        if (e.at("cat") == "frame") ++frames;
        // The sampled function with its file and line.
        if (e.at("cat") == "lua" && name.starts_with("Work (" + script + ":")) hot = true;
    }
    // Whole sets are compared, so an unexpected phase fails the test just as a missing one does.
    EXPECT_EQ(phases, (std::set<std::string>{"wait", "I/O drain", "fixed steps", "input", "scripts", "UI rebuild", "render"}));
    EXPECT_EQ(threads, (std::set<std::string>{"frames", "Lua (sampled)"}));
    EXPECT_GE(frames, 120);
    EXPECT_TRUE(hot) << "no sample of HotSpot.Work";

    // Folded stacks: "phase;outer;...;inner COUNT", the hot function under the scripts phase.
    const std::string folded = ReadText(dir.Str() + "/stacks.folded");
    std::istringstream lines(folded);
    std::string line;
    int64_t hotSamples = 0;
    while (std::getline(lines, line)) {
        // Frame names contain spaces themselves, so only the last one separates the count:
        // "scripts;Work (hot.lua:8) 12" must give 12.
        const size_t space = line.rfind(' ');
        ASSERT_NE(space, std::string::npos) << line;
        // The semicolon before Work makes the match begin at a frame's name, not inside a longer
        // one.
        if (line.starts_with("scripts;") && line.find(";Work (" + script + ":") != std::string::npos)
            hotSamples += std::stoll(line.substr(space + 1));
    }
    EXPECT_GT(hotSamples, 0) << folded;
}

TEST(PlayerProfileTest, AProfileThatCannotBeWrittenRefusesTheRun) {
    velmor::test::TempDir dir;
    for (const char* option : {"--profile-trace", "--profile-folded"}) {
        // The folder "missing" is never created, so opening the output fails. That has to happen
        // before the script starts, hence the check that "ran" was not printed.
        auto r = RunProcess({kPlayer, "exec", "-e", "print('ran') Engine.Quit(0)", option, dir.Str() + "/missing/p.json"});
        EXPECT_EQ(r.exitCode, 2) << option;
        EXPECT_NE(r.err.find("cannot write the"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(dir.Str() + "/missing/p.json': No such file or directory"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("ran"), std::string::npos) << "the run started";
    }
    // A disk that fills up during the run: said at the end, the run's outcome stays.
    auto full = RunProcess({kPlayer, "exec", "-e", "Engine.Quit(0)", "--profile-trace", "/dev/full"});
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_NE(full.err.find("velmor-player: the profile is incomplete: cannot write '/dev/full': No space left on device"),
              std::string::npos)
        << full.err;
    // The path is writable here, so the refusal comes from the mode and not from the file.
    auto test = RunProcess({kPlayer, "test", "--profile-trace", dir.Str() + "/p.json"}, dir.Str());
    EXPECT_EQ(test.exitCode, 2);
    EXPECT_NE(test.err.find("work with run and exec"), std::string::npos) << test.err;
}

} // namespace
