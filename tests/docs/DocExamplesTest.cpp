// Every Lua example of the scripting docs runs in the host: a block that raises an error,
// logs an error or quits with a failure fails the build. Each block runs in a fresh
// application (the real Lua VM, no game package) with the fixture its marker names, then
// frames run until it quits or 120 frames have passed (on the fixed clock, frames wait for
// transfers in flight).
#include <gtest/gtest.h>

#include "docs/DocBlocks.h"
#include "docs/DocFixtures.h"
#include "host/ui/UiAppFixture.h"
#include "platform/io/Files.h"

namespace velmor::test {
namespace {

const char* const kDocs[] = {"docs/guide.md", "docs/script-api.md", "docs/script-engine-api.md"};

std::vector<DocBlock> AllBlocks() {
    std::vector<DocBlock> all;
    for (const char* doc : kDocs)
        for (DocBlock& b : LuaBlocks(doc, platform::files::ReadText(std::string(VELMOR_SOURCE_DIR) + "/" + doc)))
            all.push_back(std::move(b));
    return all;
}

// One test over every block, so a block added to the docs is run without the test list
// being made again.
class DocExamples : public UiAppTest {
protected:
    void Run(const DocBlock& block) {
        std::string code = block.code;
        DocRun run{*app, *lua->GetLuaState(), code, block.argument, dir.Str() + "/example", {}};
        if (!block.fixture.empty()) {
            auto it = DocFixtures().find(block.fixture);
            ASSERT_NE(it, DocFixtures().end()) << "no fixture " << block.fixture;
            ASSERT_NO_THROW(it->second(run));
        }
        engine().Log().ClearHistory();
        try {
            lua->GetLuaState()->DoString(code, "=" + block.Name());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return;
        }
        engine().StepUntil([&] { return engine().QuitRequested(); }, 120);
        for (platform::LogType type : {platform::LogType::Error, platform::LogType::Exception})
            for (const std::string& line : Logged(type)) {
            ADD_FAILURE() << "logged: " << line;
        }
        if (engine().QuitRequested()) {
            EXPECT_EQ(engine().ExitCode(), 0);
        } else {
            EXPECT_FALSE(run.mustQuit) << "the block did not quit within 120 frames";
        }
    }
};

TEST_F(DocExamples, EveryLuaBlockRuns) {
    size_t run = 0, left = 0;
    bool fresh = true;
    for (const DocBlock& block : AllBlocks()) {
        SCOPED_TRACE(block.Name());
        if (!block.notRun.empty()) {
            ++left;
            continue;
        }
        if (!fresh) {
            app.reset();
            UiAppTest::SetUp();
        }
        fresh = false;
        Run(block);
        ++run;
    }
    EXPECT_GT(run, 20u);
    EXPECT_LE(left, 3u) << "blocks left out should stay rare";
}

TEST(DocBlocks, MarkersChooseTheFixtureOrLeaveABlockOut) {
    const auto blocks = LuaBlocks("x.md", "text\n<!-- example: fixture template Grid -->\n```lua\na = 1\n```\n"
                                          "<!-- example: not run (needs a device) -->\n```lua\nb()\n```\n```lua\nc = 3\n```\n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].fixture, "template");
    EXPECT_EQ(blocks[0].argument, "Grid");
    EXPECT_EQ(blocks[0].code, "a = 1\n");
    EXPECT_EQ(blocks[0].line, 3);
    EXPECT_EQ(blocks[1].notRun, "run (needs a device)");
    EXPECT_TRUE(blocks[2].fixture.empty() && blocks[2].notRun.empty());
    EXPECT_THROW(LuaBlocks("x.md", "<!-- example: fixtur x -->\n"), std::runtime_error);
    EXPECT_THROW(LuaBlocks("x.md", "```lua\nx = 1\n"), std::runtime_error);
}

} // namespace
} // namespace velmor::test
