// The current application context of a thread when contexts end in another order than they
// were made: the current one must always be a live context (or none), never one that ended.
#include <gtest/gtest.h>

#include <memory>

#include "host/core/AppContext.h"
#include "host/core/ScriptHost.h"
#include "platform/lua/Logger.h"
#include "support/EngineFixture.h"

using namespace velmor;

namespace {

class AppContextCurrentTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<AppContext> Make() { return std::make_unique<AppContext>(test::TestEngineOptions(dir)); }
};

TEST_F(AppContextCurrentTest, TheOlderContextEndingFirstLeavesNoEndedContextCurrent) {
    auto older = Make();
    auto newer = Make();
    older.reset(); // ends before the context made after it
    EXPECT_EQ(AppContext::CurrentOrNull(), newer.get());
    newer.reset();
    EXPECT_EQ(AppContext::CurrentOrNull(), nullptr);
    // What a host component does with no application: the console logger, not a state of
    // an ended context.
    ScriptLogger().SetEnabled(true);
    auto next = Make();
    next.reset();
    EXPECT_EQ(AppContext::CurrentOrNull(), nullptr);
}

TEST_F(AppContextCurrentTest, AScopeEndingAfterItsSavedContextEndedRestoresNone) {
    auto outer = Make();
    auto inner = Make();
    {
        AppContext::Scope scope(inner.get()); // saves `inner`
        inner.reset();
    }
    EXPECT_EQ(AppContext::CurrentOrNull(), outer.get()) << "the ended context is not restored";
    outer.reset();
    EXPECT_EQ(AppContext::CurrentOrNull(), nullptr);
}

} // namespace
