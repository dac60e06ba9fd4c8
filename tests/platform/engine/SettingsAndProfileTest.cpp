// Stored settings across restarts, the engine log, profiles and install settings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/log/EngineLog.h"
#include "platform/profile/InstallSettings.h"
#include "platform/profile/PlatformProfile.h"
#include "platform/storage/StoredSettings.h"
#include "support/TempDir.h"

using namespace velmor::platform;
using velmor::test::TempDir;

TEST(StoredSettings, ValuesSurviveARestartOfTheStore) {
    TempDir dir;
    std::string file = dir.Str() + "/settings.db";
    {
        // The block closes this store before the second one opens the file, so the values below
        // come from disk and not from shared state.
        StoredSettings s(file);
        s.SetInt("LogCount", 101);
        s.SetFloat("Volume", 0.25f);
        s.SetString("Name", "é 名字");
        s.SetInt("Gone", 1);
        // Deleted after being written, so the reload also shows that the removal was stored: the
        // read below falls back to 7, not 1.
        s.DeleteKey("Gone");
    }
    StoredSettings s(file);
    EXPECT_EQ(s.GetInt("LogCount", -1), 101);
    EXPECT_FLOAT_EQ(s.GetFloat("Volume", 1), 0.25f);
    EXPECT_EQ(s.GetString("Name"), "é 名字");
    EXPECT_EQ(s.GetInt("Gone", 7), 7);
    EXPECT_EQ(s.GetInt("Name", 9), 9) << "a value of another kind reads as the default";
    EXPECT_FALSE(s.HasKey("Gone"));
}

// A store in memory (a swarm's bots) keeps the same values as one on disk, kinds, overwrites,
// deletions, empty keys and embedded zero bytes included.
TEST(StoredSettings, InMemoryAndOnDiskAnswerAlike) {
    TempDir dir;
    // Both get the same writes and then the same reads, so any difference between the two kinds of
    // store fails for one of them. The trace with the file name tells which.
    StoredSettings disk(dir.Str() + "/settings.db"), memory(":memory:");
    // The length is given because building from the literal alone would stop at the zero byte and
    // keep just "a".
    const std::string zeroes("a\0b", 3);
    for (StoredSettings* s : {&disk, &memory}) {
        s->SetInt("n", 1);
        s->SetInt("n", 2);
        s->SetString("n2", zeroes);
        s->SetFloat("", 1.5f);
        s->SetString("kind", "x");
        s->SetInt("kind", 3); // a key changes kind
        s->SetInt("gone", 1);
        s->DeleteKey("gone");
        // Deleting a key that was never set must pass without an error.
        s->DeleteKey("never");
    }
    for (StoredSettings* s : {&disk, &memory}) {
        SCOPED_TRACE(s->File());
        EXPECT_EQ(s->GetInt("n"), 2);
        EXPECT_EQ(s->GetString("n2"), zeroes);
        EXPECT_FLOAT_EQ(s->GetFloat(""), 1.5f);
        // A key holds one value of one kind: writing the integer replaced the string "x", so a
        // string read gets the default.
        EXPECT_EQ(s->GetString("kind", "default"), "default");
        EXPECT_EQ(s->GetInt("kind"), 3);
        EXPECT_FALSE(s->HasKey("gone"));
        s->DeleteAll();
        EXPECT_FALSE(s->HasKey("n"));
    }
}

TEST(StoredSettings, UnopenableFileIsAClearError) {
    // The parent folder is missing and the store does not make it. Creating the data folder is
    // left to the engine, as the next test shows.
    EXPECT_THROW(StoredSettings("/nonexistent-folder/x/settings.db"), StorageError);
}

// Opened ahead on a helper thread or on first use, the engine's store behaves the same: its
// values, its data folder made when missing, its error at the first use, and an engine that
// never uses it ends without waiting on anything.
TEST(EngineSettings, OpenedAheadOrOnFirstUseTheStoreIsTheSame) {
    TempDir dir;
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "opened ahead" : "opened on first use");
        // Each way of opening gets its own folder, two levels deep and not there yet, so neither
        // can profit from what the other created.
        const std::string folder = dir.Str() + (ahead ? "/ahead/data" : "/first-use/data");
        // The engine ends with each pass, so the next must read what the last one stored: run 0
        // finds the default 0 and writes 1, run 1 finds 1 and writes 2.
        for (int run = 0; run < 2; ++run) {
            EngineOptions options;
            options.profile.persistentDataFolder = folder;
            Engine engine(options);
            if (ahead) engine.OpenSettingsAhead();
            EXPECT_EQ(engine.Settings().GetInt("Runs", 0), run);
            engine.Settings().SetInt("Runs", run + 1);
        }

        // A plain file stands where a parent folder is needed, so the data folder cannot be made
        // below it.
        dir.Write(ahead ? "ahead-file" : "first-use-file", "not a folder");
        EngineOptions broken;
        broken.profile.persistentDataFolder = dir.Str() + (ahead ? "/ahead-file/data" : "/first-use-file/data");
        Engine engine(broken);
        if (ahead) engine.OpenSettingsAhead();
        // The failure must surface here. OpenSettingsAhead stands outside any expectation, so an
        // exception from it would fail the test.
        EXPECT_ANY_THROW(engine.Settings());

        // Nothing is asserted on this engine: the check is that it leaves the scope without
        // throwing or hanging, even when opening ahead has failed and nobody asked for the result.
        Engine unused(broken);
        if (ahead) unused.OpenSettingsAhead();
    }
}

TEST(EngineLog, ListenersSeeEntriesAndMayLogThemselves) {
    EngineLog log;
    log.SetConsoleEnabled(false);
    std::vector<std::string> seen;
    auto id = log.AddListener([&](const std::string& m, const std::string&, LogType t) {
        seen.push_back(std::string(LogTypeName(t)) + ":" + m);
        // Logs from inside the listener, which is then called again for its own warning. The
        // condition on "first" stops this after one level; logging unconditionally would recurse
        // without end.
        if (m == "first") log.Warning("from listener");
    });
    log.Log("first");
    // The error after this must not reach `seen`, which is compared as a whole below.
    log.RemoveListener(id);
    log.Error("unseen");
    EXPECT_EQ(seen, (std::vector<std::string>{"Log:first", "Warning:from listener"}));
}

TEST(EngineLog, ConsoleLevelFilters) {
    EngineLog log;
    // At this level only errors get through: the info and warning lines must show up on neither
    // stream.
    log.SetConsoleLevel(2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log.Log("info line");
    log.Warning("warn line");
    log.Error("error line");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    // Compared as a whole, so the prefix, the single newline and the error stream are all part of
    // what is fixed here.
    EXPECT_EQ(err, "Error: error line\n");
}

TEST(PlatformProfile, PlatformFactsTable) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool mobile, editor;
    };
    const Case cases[] = {
        {"android", RuntimePlatform::Android, true, false},  {"ios", RuntimePlatform::IOS, true, false},
        {"webgl", RuntimePlatform::WebGL, false, false},     {"editor", RuntimePlatform::LinuxEditor, false, true},
        {"windows-editor", RuntimePlatform::WindowsEditor, false, true},
        {"windows", RuntimePlatform::WindowsPlayer, false, false}, {"linux", RuntimePlatform::LinuxPlayer, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsePlatform(c.name), c.platform) << c.name;
        EXPECT_EQ(IsMobilePlatform(c.platform), c.mobile) << c.name;
        EXPECT_EQ(IsEditorPlatform(c.platform), c.editor) << c.name;
        // The name given for a platform must parse back to the same platform, so PlatformName and
        // ParsePlatform have to change together.
        EXPECT_EQ(ParsePlatform(PlatformName(c.platform)), c.platform) << c.name;
    }
    EXPECT_THROW(ParsePlatform("amiga"), std::invalid_argument);
}

TEST(PlatformProfile, FileOverridesDefaultsAndRejectsTypos) {
    TempDir dir;
    // Sets only some fields and nests the device's, so the checks cover values read, names turned
    // into enum values and fields left at their defaults.
    auto file = dir.Write("p.json", R"({"platform":"android","device":{"model":"Pixel","dpi":420,
        "reachability":"carrier","installedPackages":["com.a"],"safeArea":[0,40,1080,1800]}})");
    auto p = PlatformProfile::Load(file);
    EXPECT_EQ(p.platform, RuntimePlatform::Android);
    EXPECT_EQ(p.device.model, "Pixel");
    EXPECT_EQ(p.device.dpi, 420);
    EXPECT_EQ(p.device.reachability, NetworkReachability::ViaCarrierDataNetwork);
    // The area is given as an array, and its second number, 40, is y.
    EXPECT_EQ(p.device.safeArea.y, 40);
    EXPECT_EQ(p.device.language, "English") << "absent fields keep their defaults";
    // Goes to JSON and back, then compares the JSON forms, so a field written but not read back
    // shows up once its value differs from the default.
    auto round = PlatformProfile::FromJson(p.ToJson());
    EXPECT_EQ(round.ToJson(), p.ToJson());

    // A misspelt key must not be skipped silently. The error has to carry the full path,
    // "device.modle", so that the typo can be found in a nested file.
    auto bad = dir.Write("bad.json", R"({"device":{"modle":"x"}})");
    try {
        PlatformProfile::Load(bad);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("device.modle"), std::string::npos);
    }
    EXPECT_THROW(PlatformProfile::Load(dir.Str() + "/missing.json"), std::runtime_error);
}

TEST(InstallSettings, FileThenCommandLine) {
    TempDir dir;
    // The port is a JSON number, yet Get returns text: 6688 is read back as "6688".
    auto file = dir.Write("s.json", R"({"EncryptKey":"secret-from-file","WebHost":"127.0.0.1","Port":6688})");
    InstallSettings s;
    s.LoadFile(file);
    // Applied after the file, so it replaces that one key and leaves the others as loaded.
    s.SetFromAssignment("WebHost=localhost");
    EXPECT_EQ(s.Get("EncryptKey"), "secret-from-file");
    EXPECT_EQ(s.Get("WebHost"), "localhost");
    EXPECT_EQ(s.Get("Port"), "6688");
    EXPECT_EQ(s.Get("Missing", "dflt"), "dflt");
    // Without an equals sign there is no telling name from value, so the text is refused and not
    // stored as an empty setting.
    EXPECT_THROW(s.SetFromAssignment("novalue"), std::invalid_argument);
    // The array under "x" is what makes loading fail. The string beside it is well formed and
    // stands for a value that must not leak into the message.
    auto bad = dir.Write("bad.json", R"({"EncryptKey":"hidden-value","x":[1]})");
    try {
        s.LoadFile(bad);
        FAIL();
    } catch (const std::runtime_error& e) {
        // Here npos is the wanted result: the message does not contain the value.
        EXPECT_EQ(std::string(e.what()).find("hidden-value"), std::string::npos) << "values are never shown";
    }
}
