// The stored log count at the end of a run. Between its saves every 100 entries the count in
// the stored settings lags the file; a run that ends (by its script, SIGTERM or SIGINT) saves
// the count it reached, so the next start carries on from the file's real count. Without that,
// runs of fewer than 100 entries never moved the stored count and the file never rotated.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "host/diagnostics/DiagnosticsFixture.h"
#include "platform/storage/StoredSettings.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace velmor {
namespace {

using test::kPlayer;
using test::ReadFile;

TEST(LogCountFaults, EveryEndOfARunSavesTheCountTheFileHolds) {
    struct Case {
        const char* how;
        int signal; // 0: the script quits
        int exitCode;
    };
    const Case cases[] = {{"Engine.Quit", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGINT", SIGINT, 128 + SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        test::TempDir dir;
        const std::string data = dir.Str() + "/data";
        // 57 lines, then either the end or a wait for the signal.
        const std::string script = dir.Write("lines.lua", std::string(R"(
for i = 1, 57 do print("line " .. i) end
local quit = )") + (c.signal ? "false" : "true") + R"(
UpdateBeat:Add(function()
  if Engine.FrameCount() == 3 then if quit then Engine.Quit(0) else io.stdout:write("ready\n") io.stdout:flush() end end
end)
)");
        for (int run = 1; run <= 2; ++run) {
            bool sent = false;
            auto r = test::RunProcess({kPlayer, "exec", script, "--data", data, "--realtime", "--timeout", "60"}, dir.Str(), "",
                                      [&](pid_t pid, const std::string& out) {
                                          if (c.signal && !sent && out.find("ready\n") != std::string::npos) {
                                              sent = true;
                                              kill(pid, c.signal);
                                          }
                                      });
            ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
            const std::string log = ReadFile(data + "/logfile0.txt");
            const auto entries = int(std::count(log.begin(), log.end(), '\n'));
            ASSERT_GE(entries, 57 * run);
            platform::StoredSettings settings(data + "/settings.db");
            EXPECT_EQ(settings.GetInt("LogCount", -1), entries) << "after run " << run;
        }
    }
}

} // namespace
} // namespace velmor
