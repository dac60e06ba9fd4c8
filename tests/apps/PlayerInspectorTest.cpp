// velmor-player --inspect: the live inspector page, loaded by a real headless Chromium
// (Debian's chromium) from a player that has the demo's shop panel open, and its server's
// refusals (a port in use, an address other machines reach, a wrong console token).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/PlayerPath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using velmor::test::ProcessResult;
using velmor::test::RunProcess;

using velmor::test::kPlayer;
// VELMOR_SOURCE_DIR must be a string literal from the build: the compiler joins it to the text
// that follows.
const std::string kDemo = VELMOR_SOURCE_DIR "/examples/demo";
const std::string kToken = "inspector-test-token";

// A socket listening on a free loopback port (the port is held until Close).
struct Listener {
    // The socket is created by this initializer, before the constructor's body binds it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    // Binds to port 0 so that the kernel chooses a free port, then reads the number back with
    // getsockname.
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 1);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    // May be called more than once: fd becomes -1 after the first close. The destructor calls it
    // again after an explicit Close, and must not close a descriptor number that has since been
    // given to something else.
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~Listener() { Close(); }
};

// Tries the folders of PATH in order and returns the first executable match. Empty entries are
// skipped, an unset PATH counts as empty, and an empty result means the program was not found.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return folder + "/" + program;
    return {};
}

// A headless Chromium run on an empty profile of its own, with nothing fetched but the page.
ProcessResult Chromium(const std::string& chromium, const std::string& profile, std::vector<std::string> what) {
    // The virtual time budget lets the page's scripts and timers run for 2000 ms of the page's own
    // time before the document is dumped, so the dump shows what the script has drawn and not the
    // bare page.
    std::vector<std::string> argv{chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + profile, "--virtual-time-budget=2000"};
    if (geteuid() == 0) argv.push_back("--no-sandbox"); // Chromium's sandbox refuses to start as root
    argv.push_back("--disable-dev-shm-usage");             // a container's /dev/shm is often too small
    // The caller's arguments come last: what to produce and the address to open.
    argv.insert(argv.end(), what.begin(), what.end());
    return RunProcess(argv);
}

// Chromium is run from inside the output callback, while the player is still serving. The results
// are kept outside the callback and checked after the player has ended.
TEST(PlayerInspectorTest, ThePageShowsTheOpenPanelAndItsConsoleRefusesAWrongToken) {
    const std::string chromium = FindOnPath("chromium");
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (scripts/install-deps.sh installs it)";
    velmor::test::TempDir dir;
    const std::string script = dir.Write("panel.lua", R"(
require "game.Demo"
Velmor.LuaHelper.GetPanelManager():CreatePanel("Shop", Engine.CreateObject("Canvas"), require "game.ShopPanel", function()
  print("panel open")
end)
)");
    // The listener only finds a free port number. It has to be closed before the player starts,
    // since the player must bind the same port itself.
    Listener free;
    const int port = free.port;
    free.Close();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    ProcessResult wrong, right, shot;
    auto player = RunProcess({"/usr/bin/env", "VELMOR_DEMO_REPLAY=1", kPlayer, "exec", script, "--source", kDemo, "--realtime",
                              "--quiet-host", "--timeout", "60", "--inspect", std::to_string(port), "--inspect-token", kToken},
                             dir.Str(), {}, [&](pid_t pid, const std::string& out) {
                                 // Does nothing until the script reports the open panel. A filled
                                 // wrong.out marks the page visits as done, so later output does
                                 // not start them again.
                                 if (out.find("panel open") == std::string::npos || !wrong.out.empty()) return;
                                 // The part after "#" tells the page what to do. In it %2B stands
                                 // for a plus sign, so the command is 1+1. Each visit has a
                                 // profile folder of its own and takes over nothing from the one
                                 // before.
                                 wrong = Chromium(chromium, dir.Str() + "/profile1", {"--dump-dom", url + "#token=wrong&run=1%2B1"});
                                 right = Chromium(chromium, dir.Str() + "/profile2",
                                                  {"--dump-dom", url + "#token=" + kToken + "&run=6*7&select=ShopPanel"});
                                 shot = Chromium(chromium, dir.Str() + "/profile3",
                                                 {"--window-size=1400,1000", "--screenshot=" + dir.Str() + "/page.png", url + "#select=Title"});
                                 // The player has no other reason to stop before its 60 seconds
                                 // are up, so the signal is sent once all three visits are
                                 // finished. It ends with 128 + 15 = 143.
                                 kill(pid, SIGTERM);
                             });
    EXPECT_EQ(player.exitCode, 143) << player.out << player.err;
    ASSERT_FALSE(wrong.out.empty()) << "the panel never opened\n" << player.out << player.err;

    // The tree, drawn by the page's script, holds the panel's objects with the dump's facts.
    for (const char* name : {R"(data-name="ShopPanel")", R"(data-name="BuyButton")", R"(data-name="Title")",
                             "Text text=\"Velmor shop\""})
        EXPECT_NE(wrong.out.find(name), std::string::npos) << name << "\n" << wrong.out.substr(0, 4000);
    EXPECT_NE(wrong.out.find("the token the player printed"), std::string::npos); // the page says what the console needs
    // The console: refused with a wrong token, run with the right one.
    EXPECT_NE(wrong.out.find(R"(data-state="refused">Refused: wrong token)"), std::string::npos) << wrong.out;
    EXPECT_NE(right.out.find(R"(data-state="ok")"), std::string::npos) << right.out;
    // 42 is the result of 6*7 from the address, so the console has really run the command and not
    // just echoed it.
    EXPECT_NE(right.out.find(">42</pre>"), std::string::npos) << right.out;
    // The selected object's components and their fields, the script component's table among them.
    for (const char* shown : {R"(data-type="UIRectangle")", R"(data-type="Canvas")", R"(data-type="LuaBehaviour")",
                              "<td>anchorMin</td>", "<td>script</td>"})
        EXPECT_NE(right.out.find(shown), std::string::npos) << shown << "\n" << right.out;
    // A picture of the page (tests/apps/pictures/inspector_page.png shows one).
    EXPECT_EQ(shot.exitCode, 0) << shot.err;
    // file_size throws when the file is missing, so this line also checks that the picture was
    // written.
    EXPECT_GT(std::filesystem::file_size(dir.Str() + "/page.png"), 10000u);
    // Set the variable to a file path to keep the picture; the temporary folder does not outlive
    // the test.
    if (const char* keep = std::getenv("VELMOR_KEEP_INSPECTOR_PICTURE")) std::filesystem::copy_file(dir.Str() + "/page.png", keep,
                                                                                                  std::filesystem::copy_options::overwrite_existing);
}

// A swarm's page shows its bots, each with its state and figures, and nothing of one game.
TEST(PlayerInspectorTest, ASwarmsPageShowsItsBots) {
    const std::string chromium = FindOnPath("chromium");
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH (scripts/install-deps.sh installs it)";
    velmor::test::TempDir dir;
    // This file does not exist at first. Its path reaches the bots as arg[1], and they quit as
    // soon as they can open it, which lets the test decide when the swarm ends.
    const std::string stop = dir.Str() + "/stop";
    // Bot 3 fails while loading; the others print "ready" at frame 20 and then go on until the
    // stop file appears.
    const std::string bot = dir.Write("bot.lua", R"(
if Bot.Index() == 3 then error("bot 3 fails on purpose") end
UpdateBeat:Add(function()
  local t = os.clock() while os.clock() - t < 0.002 do end -- a slow frame, so the swarm lasts
  if Engine.FrameCount() == 20 then print("ready") end
  local f = io.open(arg[1]) if f then f:close() Engine.Quit(0) end
end)
)");
    Listener free;
    const int port = free.port;
    free.Close();
    ProcessResult page;
    auto swarm = RunProcess({kPlayer, "swarm", "--bots", "3", "--threads", "2", bot, "--inspect", std::to_string(port), "--no-progress",
                             "--quiet-host", "--timeout", "60", "--", stop},
                            dir.Str(), {}, [&](pid_t, const std::string& out) {
                                // The bracket before "ready" is the end of the bot's tag at the
                                // start of the line. As above, the filled result keeps the page
                                // from being loaded twice.
                                if (out.find("] ready") == std::string::npos || !page.out.empty()) return;
                                page = Chromium(chromium, dir.Str() + "/profile", {"--dump-dom", "http://127.0.0.1:" + std::to_string(port) + "/"});
                                // Written only after the page has been fetched. Any earlier and
                                // bot-1 might already have quit, while its row is expected to say
                                // "running".
                                dir.Write("stop", "");
                            });
    EXPECT_EQ(swarm.exitCode, 1) << swarm.out << swarm.err; // bot 3 failed
    ASSERT_FALSE(page.out.empty()) << swarm.out << swarm.err;
    for (const char* row : {R"(<tr data-bot="bot-1"><td>bot-1</td><td>running</td><td>frames )",
                            R"(<tr data-bot="bot-3"><td>bot-3</td><td>failed</td>)", "bot 3 fails on purpose"})
        EXPECT_NE(page.out.find(row), std::string::npos) << row << "\n" << page.out;
    // The object tree belongs to a single game, so on a swarm's page its section must be hidden.
    EXPECT_NE(page.out.find(R"(<section id="tree-panel" hidden="")"), std::string::npos) << page.out;
}

TEST(PlayerInspectorTest, AnInspectorThatCannotServeRefusesTheRun) {
    // Stays open for the whole test, which keeps its port occupied when the player tries to bind
    // it.
    Listener busy;
    auto inUse = RunProcess({kPlayer, "exec", "-e", "print('ran') Engine.Quit(0)", "--inspect", std::to_string(busy.port)});
    EXPECT_EQ(inUse.exitCode, 2);
    EXPECT_NE(inUse.err.find("cannot serve the inspector on 127.0.0.1:" + std::to_string(busy.port) + ": Address already in use"),
              std::string::npos)
        << inUse.err;
    // The script would have printed "ran" at once, so its absence shows that the run was refused
    // before the script started.
    EXPECT_EQ(inUse.out.find("ran"), std::string::npos);

    struct Case {
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {{"--inspect", "0.0.0.0:0"}, "is not a loopback address; serving the inspector to other machines needs --inspect-any"},
        {{"--inspect", "127.0.0.1:http"}, "the port must be a number from 0 to 65535"},
        {{"--inspect-token", "x"}, "--inspect-token needs --inspect"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kPlayer, "exec", "-e", "Engine.Quit(0)"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        auto r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
