// The embedding face as a port uses it: its own class bound for the scripts, scripts run and
// stepped, pointer input fed, pictures and dumps taken, errors and log lines received, and
// every call in the wrong state refused.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "velmor/Velmor.h"

namespace {

using velmor::Application;

// A port's own class.
struct Counter {
    int total = 0;
    void Add(int n) { total += n; }
    int Total() const { return total; }
};

struct EmbeddedApp : ::testing::Test {
    // The fixture outlives every application a test body creates, so callbacks that capture `this`
    // keep valid targets until each application is gone.
    velmor::test::TempDir dir;
    Counter counter;
    std::vector<velmor::ScriptError> errors;

    // An application with Port.Counter bound and the port's counter reachable as Port.Game.Counter().
    std::unique_ptr<Application> Make(velmor::ApplicationOptions options = {}) {
        // Options arrive by value, so this overrides only the console level; a caller's platform
        // or data folder passes through unchanged.
        options.consoleLevel = velmor::LogLevel::None;
        auto app = std::make_unique<Application>(options);
        // Binding has to happen here, before any script is started: a started application answers
        // Bind with StateError.
        app->Bind([this](velmor::Bindings& r) {
            r.Class<Counter>("Port", "Counter").Constructor<>().Method("Add", &Counter::Add).Property("Total", &Counter::Total);
            // Returns the address of the fixture's own counter, so what a script adds is what the
            // test reads from `counter.total`.
            r.Library("Port", "Game").Method("Counter", [this]() { return &counter; });
        });
        app->OnScriptError([this](const velmor::ScriptError& e) { errors.push_back(e); });
        return app;
    }
};

TEST_F(EmbeddedApp, ScriptsCallThePortsClassAndQuitWithTheirCode) {
    auto app = Make();
    // The fixture's counter takes 2 at once, while the script's own instance separately reaches
    // 40. After one coroutine step the routine adds that 40 to the fixture's counter, giving 42,
    // and then quits with 7.
    app->RunScript(dir.Write("main.lua", R"(
        local c = Port.Game.Counter()
        c:Add(2)
        local own = Port.Counter.New()
        own:Add(40)
        coroutine.start(function()
            coroutine.step()
            c:Add(own.Total)
            Engine.Quit(7)
        end)
    )"));
    // The frame limit is only a backstop against a hang; `limitReached` being false shows that the
    // script's quit ended the run.
    const velmor::RunResult result = app->Run(velmor::RunLimits::Frames(100));
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_FALSE(result.limitReached);
    EXPECT_EQ(counter.total, 42);
    EXPECT_TRUE(errors.empty());
}

TEST_F(EmbeddedApp, RunStopsAtItsLimits) {
    auto app = Make();
    // The newline ends the Lua comment, so the code after it still runs. The loop yields on each
    // pass, which lets frames go on without the script ever finishing.
    app->RunCode("-- waits for ever\ncoroutine.start(function() while true do coroutine.step() end end)");
    const auto byFrames = app->Run(velmor::RunLimits::Frames(10));
    EXPECT_TRUE(byFrames.limitReached);
    const int64_t frames = app->FrameCount();
    const auto bySeconds = app->Run(velmor::RunLimits::Seconds(0.5));
    EXPECT_TRUE(bySeconds.limitReached);
    // Comparing with the count saved after the first run proves that the second run really
    // advanced and did not return at once on the old limit.
    EXPECT_GT(app->FrameCount(), frames);
    EXPECT_FALSE(app->QuitRequested());
    // Reaching a limit is not a quit: the same application can still be stepped.
    EXPECT_TRUE(app->Step(3));
}

TEST_F(EmbeddedApp, ScriptErrorsReachThePortWithTheirTraceback) {
    struct Case {
        const char* name;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"entry script", "local function f() error('boom at start') end\nf()", "boom at start"},
        {"routine", "coroutine.start(function() coroutine.step() error('boom later') end)", "boom later"},
        {"syntax", "local = 1", "'<name>' expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and is shared by the applications of all cases, so an
        // earlier case's error would otherwise be found at index 0.
        errors.clear();
        // Each case needs a new application, because one that has started refuses a second script.
        auto app = Make();
        app->RunScript(dir.Write(std::string(c.name) + ".lua", c.script));
        // The routine raises its error only after its first `coroutine.step()`, so frames must
        // pass before it can arrive.
        app->Step(3);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].message;
        // A syntax error stops the script before any of it runs, so a stack traceback is required
        // only of the two cases that execute.
        if (std::string(c.name) != "syntax") {
            EXPECT_NE(errors[0].traceback.find("stack traceback"), std::string::npos);
        }
        EXPECT_EQ(app->ExitCode(), 1);
    }
}

TEST_F(EmbeddedApp, PointerInputReachesTheEventSystem) {
    auto app = Make();
    // Counts the frames in which the scripts see a pointer down.
    app->RunCode(R"(
        coroutine.start(function()
            while true do
                coroutine.step()
                if Input.IsPointerDown() then Port.Game.Counter():Add(1) end
            end
        end)
    )");
    app->Step(2);
    // Baseline with the routine already running: without input it must count nothing.
    EXPECT_EQ(counter.total, 0);
    app->PointerDown(20, 30);
    app->PointerMove(25, 35);
    app->Step(3);
    EXPECT_GT(counter.total, 0);
    app->PointerUp(25, 35);
    // These frames let the release take effect before the total is saved; from then on the total
    // must stand still.
    app->Step(2);
    const int afterUp = counter.total;
    app->Step(3);
    EXPECT_EQ(counter.total, afterUp);
    // No separate release is sent here; the script must still see the pointer down in at least one
    // of the next frames.
    app->Click(40, 40);
    app->Step(3);
    EXPECT_GT(counter.total, afterUp);
}

TEST_F(EmbeddedApp, PicturesAndTheUIDumpShowTheScene) {
    velmor::ApplicationOptions android;
    android.platform = "android";
    auto app = Make(android);
    // An empty script is enough to start the application, and pictures are refused until it has
    // started.
    app->RunCode("");
    const velmor::Picture picture = app->TakePicture();
    EXPECT_GT(picture.width, 0);
    EXPECT_GT(picture.height, 0);
    // Four bytes per pixel with no row padding: 100 x 50 would give 20000 bytes. Widening the
    // width first keeps the product from being computed in a narrower type.
    EXPECT_EQ(picture.rgba.size(), size_t(picture.width) * picture.height * 4);
    const std::string png = (dir.Path() / "screen.png").string();
    EXPECT_TRUE(app->SavePicture(png));
    EXPECT_GT(std::filesystem::file_size(png), 0u);
    EXPECT_NO_THROW(app->DumpUI());
}

TEST_F(EmbeddedApp, LogLinesReachThePort) {
    std::vector<std::string> lines; // outlives the application: its shut-down lines come too
    auto app = Make();
    // The log callback must be set before RunCode, since OnLog throws once the application has
    // started.
    app->OnLog([&](velmor::LogLevel, const std::string& line) { lines.push_back(line); });
    app->RunCode("print('hello from the script')");
    app->Step();
    bool seen = false;
    for (const auto& l : lines) seen |= l.find("hello from the script") != std::string::npos;
    EXPECT_TRUE(seen);
}

TEST_F(EmbeddedApp, CallsInTheWrongStateAreRefused) {
    auto fresh = Make();
    EXPECT_THROW(fresh->Step(), velmor::StateError);
    EXPECT_THROW(fresh->Run(), velmor::StateError);
    EXPECT_THROW(fresh->PointerDown(1, 1), velmor::StateError);
    EXPECT_THROW(fresh->TakePicture(), velmor::StateError);
    EXPECT_THROW(fresh->DumpUI(), velmor::StateError);
    // The refused calls above must not have started the application as a side effect.
    EXPECT_FALSE(fresh->Started());

    auto started = Make();
    started->RunCode("");
    EXPECT_TRUE(started->Started());
    EXPECT_THROW(started->RunCode(""), velmor::StateError);
    EXPECT_THROW(started->RunScript(dir.Write("x.lua", "")), velmor::StateError);
    EXPECT_THROW(started->StartPackage(dir.Str()), velmor::StateError);
    EXPECT_THROW(started->Bind([](velmor::Bindings&) {}), velmor::StateError);
    EXPECT_THROW(started->OnLog([](velmor::LogLevel, const std::string&) {}), velmor::StateError);

    auto missing = Make();
    EXPECT_THROW(missing->RunScript((dir.Path() / "none.lua").string()), velmor::StartError);
    // StartError rather than StateError here shows that the failed RunScript left the application
    // unstarted and open to another attempt.
    EXPECT_THROW(missing->StartPackage((dir.Path() / "none.apk").string()), velmor::StartError);
    EXPECT_FALSE(missing->Started());
    velmor::ApplicationOptions toaster;
    toaster.platform = "toaster";
    // Constructing with an unknown platform name does not throw; the name is rejected when a
    // script is started.
    auto badPlatform = std::make_unique<Application>(toaster);
    EXPECT_THROW(badPlatform->RunCode(""), velmor::StartError);
}

TEST_F(EmbeddedApp, AFreshDataFolderGoesWithTheApplication) {
    std::filesystem::path data;
    {
        auto app = Make();
        app->RunCode("");
        // Copied to a variable outside the block, because the folder is checked again after the
        // application has been destroyed.
        data = app->DataFolder();
        ASSERT_TRUE(std::filesystem::is_directory(data));
    }
    EXPECT_FALSE(std::filesystem::exists(data));
    // A folder the port names stays.
    {
        velmor::ApplicationOptions named;
        named.dataFolder = dir.Str() + "/data";
        auto app = Make(named);
        app->RunCode("");
        EXPECT_EQ(std::filesystem::path(app->DataFolder()), dir.Path() / "data");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "data"));
}

TEST(EmbeddedVersion, HeaderAndLibraryAgree) {
    EXPECT_STREQ(velmor::Version(), VELMOR_VERSION_STRING);
    // Two decimal digits each for minor and patch: 1.2.3 becomes 10203.
    EXPECT_EQ(VELMOR_VERSION, VELMOR_VERSION_MAJOR * 10000 + VELMOR_VERSION_MINOR * 100 + VELMOR_VERSION_PATCH);
}

} // namespace
