// Input files: the line format, errors with line numbers, and a recording that replays to
// the same handler calls as the run it was made from.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/input/InputFile.h"
#include "platform/input/PointerInput.h"
#include "platform/input/Probe.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace velmor::platform {
namespace {

using Trace = std::vector<std::string>;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a caller may read it at once. Binary mode keeps each newline as the single byte given.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(InputFile, LinesRoundTrip) {
    PointerEvent e;
    e.action = PointerAction::Scroll;
    e.pointerId = 2;
    // 12.5 has an exact binary form, so the parsed position can be compared with == after its trip
    // through text.
    e.position = {12.5f, 300};
    e.scrollDelta = {0, -3};
    e.targetPath = "Canvas/List";
    std::string line = FormatInputLine(42, e);
    auto [frame, back] = ParseInputLine(line);
    EXPECT_EQ(frame, 42);
    EXPECT_EQ(back.action, PointerAction::Scroll);
    EXPECT_EQ(back.pointerId, 2);
    EXPECT_EQ(back.position, (Vec2{12.5f, 300}));
    EXPECT_EQ(back.scrollDelta, (Vec2{0, -3}));
    EXPECT_EQ(back.targetPath, "Canvas/List");
    // Formatting the parsed event again must give the same text, which also catches a field that
    // the single checks above leave out.
    EXPECT_EQ(FormatInputLine(frame, back), line);
}

TEST(InputFile, MalformedLineIsReportedWithItsNumber) {
    velmor::test::TempDir dir;
    const std::string path = dir.Str() + "/in.jsonl";
    struct Case {
        std::string bad;
        std::string reason;
    };
    // Each entry breaks one thing in an otherwise plausible line, and the reason is the whole text
    // expected after the path and line number.
    const Case cases[] = {
        {"{\"frame\":3,\"event\":\"press\"", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {"{\"event\":\"press\",\"x\":1,\"y\":2}", "missing \"frame\""},
        {"{\"frame\":-1,\"event\":\"press\",\"x\":1,\"y\":2}", "\"frame\" is not a frame number (an integer of at least 0)"},
        {"{\"frame\":1.5,\"event\":\"press\",\"x\":1,\"y\":2}", "\"frame\" is not a frame number (an integer of at least 0)"},
        {"{\"frame\":1,\"event\":\"poke\",\"x\":1,\"y\":2}", "unknown event \"poke\" (press, move, release or scroll)"},
        {"{\"frame\":1,\"event\":\"move\",\"x\":1}", "missing \"y\""},
        {"{\"frame\":1,\"event\":\"move\",\"x\":\"1\",\"y\":2}", "\"x\" is not a finite number"},
        {"{\"frame\":1,\"event\":\"move\",\"x\":1,\"y\":2,\"id\":\"a\"}", "\"id\" is not an integer"},
        {"{\"frame\":1,\"event\":\"move\",\"x\":1,\"y\":2,\"target\":\"\"}", "\"target\" is not an object path"},
    };
    for (const Case& c : cases) {
        WriteFile(path, "{\"frame\":1,\"event\":\"press\",\"x\":1,\"y\":2}\n\n" + c.bad + "\n");
        try {
            ReadInputFile(path);
            ADD_FAILURE() << "accepted " << c.bad;
        } catch (const InputFileError& e) {
            EXPECT_EQ(std::string(e.what()), path + ":3: " + c.reason);
        }
    }
    EXPECT_THROW(ReadInputFile(dir.Str() + "/missing.jsonl"), InputFileError);
}

// A small scene: a bar with two buttons-to-be and a pad that takes drags.
struct Scene3 {
    SceneObject* bar;
    SceneObject* ok;
    SceneObject* pad;
};
Scene3 Build(Engine& engine, Trace& trace) {
    Scene& s = engine.GetScene();
    // The bar has to be created first because the other two objects take it as their parent. The
    // probes keep a reference to the trace, so the trace must outlive the engine.
    Scene3 out{s.CreateObject("Bar"), nullptr, nullptr};
    out.ok = s.CreateObject("Ok", out.bar);
    out.pad = s.CreateObject("Pad", out.bar);
    for (SceneObject* o : {out.bar, out.ok, out.pad}) o->AddComponent<test::Probe>(trace, test::kAllKinds);
    return out;
}

TEST(InputFile, ARecordingReplaysToTheSameHandlerCalls) {
    velmor::test::TempDir dir;
    const std::string file = dir.Str() + "/run.jsonl";
    Trace recorded, replayed;
    {
        Engine engine(velmor::test::TestEngineOptions(dir));
        Scene3 s = Build(engine, recorded);
        // Held by pointer so that the recording can be ended with reset() while the engine still
        // exists, before the second block reads the file.
        auto recorder = std::make_unique<InputRecorder>(engine, file);
        engine.Step();
        input::TapObject(engine, *s.ok);
        engine.StepFrames(3);
        input::TapObject(engine, *s.pad, 1);
        input::Drag(engine, {10, 10}, {90, 10}, 5); // over nothing: recorded all the same
        engine.StepFrames(10);
        input::Move(engine, {5, 5}, 4); // never pressed: ignored in both runs
        engine.StepFrames(2);
        recorder.reset();
    }
    {
        Engine engine(velmor::test::TestEngineOptions(dir));
        Build(engine, replayed);
        engine.Service<EventSystem>().SetReplay(ReadInputFile(file));
        // The recorded run steps 1 + 3 + 10 + 2 = 16 frames.
        engine.StepFrames(16); // as many frames as the recorded run
        EXPECT_TRUE(engine.Service<EventSystem>().ReplayFinished());
    }
    // Two empty traces would compare equal, so the recorded one must hold something for the next
    // check to mean anything.
    EXPECT_FALSE(recorded.empty());
    EXPECT_EQ(replayed, recorded);
}

} // namespace
} // namespace velmor::platform
