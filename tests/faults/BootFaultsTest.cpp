// Game packages as real tools and editors leave them: list files with Windows line ends,
// blank lines and stray spaces still boot.
#include <gtest/gtest.h>

#include "host/startup/BootFixture.h"

namespace velmor::test {
namespace {

class BootFaults : public BootTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BootFaults, TheLuaBundleListToleratesLineEndsAndBlankLines) {
    TempDir packageDir;
    GamePackage package;
    package.luaBundles = GetParam();
    Boot(package.Place(packageDir, platform::RuntimePlatform::Android));
    ASSERT_TRUE(RunBoot()) << "the boot failed";
    EXPECT_EQ(Entered(), 1);
    EXPECT_FALSE(LoggedContaining(platform::LogType::Error, ".bndl"));
}

INSTANTIATE_TEST_SUITE_P(Lists, BootFaults,
                         ::testing::Values("lua/lua.bndl\r\n", "lua/lua.bndl\r\n\r\n", "\nlua/lua.bndl\n\n",
                                           "  lua/lua.bndl \t\r\n   \r\n", "lua/lua.bndl"));

} // namespace
} // namespace velmor::test
