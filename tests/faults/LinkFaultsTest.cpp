// Links planted where a writer puts its temporary file. Every writer that goes through a
// temporary beside its target (the file helpers, the device file, the bundle cache, the swarm's
// --report and the player's --dump-ui) must leave the file a planted FILE.part (or the device
// file's old FILE.tmp) points to as it was, and still write its target. A bundle cache folder
// that is itself a link is neither written nor read through.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "host/core/Util.h"
#include "host/diagnostics/DiagnosticsFixture.h"
#include "platform/assets/BundleCache.h"
#include "platform/io/Files.h"
#include "support/PlayerPath.h"
#include "support/Subprocess.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

using velmor::test::kPlayer;
const std::string kVictimText = "the file a link points to";

class LinkFaultsTest : public test::DiagnosticsTest {
protected:
    // A file outside the folders being written, and links to it beside `target`.
    std::string PlantLinks(const std::string& target) {
        const std::string victim = dir.Write("outside/victim.txt", kVictimText);
        fs::create_directories(fs::path(target).parent_path());
        for (const char* suffix : {".part", ".tmp"}) fs::create_symlink(victim, target + suffix);
        return victim;
    }
};

TEST_F(LinkFaultsTest, WritersNeverWriteThroughALinkPlantedAtTheirTemporary) {
    const platform::Hash128 hash = platform::Hash128::FromHex("00112233445566778899aabbccddeeff");
    struct Case {
        const char* writer;
        std::string target;
        std::function<void(const std::string& target)> write;
    };
    const std::string work = dir.Str() + "/work";
    const Case cases[] = {
        {"files::WriteText", work + "/plain.txt",
         [](const std::string& t) { platform::files::WriteText(t, "written"); }},
        {"Util.writeJson", Persistent() + "/AppData_dev1.json", [](const std::string&) { Util::writeJson("{}", "dev1"); }},
        {"the bundle cache", work + "/cache/" + hash.ToHex() + ".bndl",
         [&](const std::string&) {
             platform::BundleCache cache(work + "/cache");
             cache.Store(hash, std::make_shared<const platform::Bytes>(platform::Bytes{1, 2, 3}));
         }},
        {"swarm --report", work + "/report.json",
         [&](const std::string& t) {
             const std::string bot = dir.Write("bot.lua", "Engine.Quit(0)");
             auto r = test::RunProcess({kPlayer, "swarm", "--bots", "1", bot, "--report", t, "--timeout", "60",
                                        "--no-progress", "--log-level", "error"},
                                       dir.Str());
             EXPECT_EQ(r.exitCode, 0) << r.err;
         }},
        {"exec --dump-ui", work + "/ui.txt",
         [&](const std::string& t) {
             const std::string script = dir.Write("game/main.lua", "Engine.Quit(0)");
             auto r = test::RunProcess({kPlayer, "exec", script, "--data", dir.Str() + "/data", "--install",
                                        dir.Str() + "/install", "--dump-ui", t},
                                       dir.Str());
             EXPECT_EQ(r.exitCode, 0) << r.err;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        const std::string victim = PlantLinks(c.target);
        c.write(c.target);
        EXPECT_EQ(ReadFile(victim), kVictimText);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target))) << c.target;
        EXPECT_NE(ReadFile(c.target), kVictimText);
        fs::remove_all(dir.Str() + "/outside");
    }
}

TEST_F(LinkFaultsTest, ABundleCacheFolderThatIsALinkIsNeitherWrittenNorRead) {
    const platform::Hash128 hash = platform::Hash128::FromHex("ffeeddccbbaa99887766554433221100");
    const std::string elsewhere = dir.Str() + "/elsewhere";
    fs::create_directories(elsewhere);
    const std::string linked = dir.Str() + "/cache";
    fs::create_symlink(elsewhere, linked);
    {
        platform::BundleCache cache(linked);
        cache.Store(hash, std::make_shared<const platform::Bytes>(platform::Bytes{1, 2, 3}));
        ASSERT_NE(cache.Find(hash), nullptr) << "memory still serves";
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // A file put where the link points is not taken for the bundle of that hash either.
    dir.Write("elsewhere/" + hash.ToHex() + ".bndl", "planted");
    platform::BundleCache fresh(linked);
    EXPECT_EQ(fresh.Find(hash), nullptr);
}

} // namespace
} // namespace velmor
