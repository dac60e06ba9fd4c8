// Where a class's members are defined in other libraries than its declaration, the header
// names the file (Util.h at each group, Base.h beside each accessor): each named file must
// hold those definitions, so "where is this defined" stays answered by the declaration.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "platform/io/Files.h"

namespace velmor {
namespace {

std::string Source(const std::string& relative) {
    return platform::files::ReadText(std::string(VELMOR_SOURCE_DIR) + "/src/host/" + relative);
}

bool Defines(const std::string& file, const std::string& qualified) {
    return Source(file).find(qualified + "(") != std::string::npos;
}

// Util.h: "// --- <group> (<file>) ---" opens a group; its static functions are defined there
// (those with a body in the header, the templates, are not).
TEST(DefinitionHomesTest, EachUtilGroupIsDefinedInTheFileItNames) {
    const std::regex group(R"(^    // --- [^(]+\(((?:core|diagnostics)/\w+\.cpp)[;)])");
    const std::regex member(R"(^    static (?:[\w:<>, ]+?[\s*&]+)(\w+)\()");
    std::string file;
    int checked = 0;
    std::istringstream in(Source("core/Util.h"));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, group)) file = m[1];
        else if (!file.empty() && line.find('{') == std::string::npos && std::regex_search(line, m, member)) {
            EXPECT_TRUE(Defines(file, "Util::" + m[1].str())) << "Util::" << m[1] << " is not defined in " << file;
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

// Base.h: "velmor::X* Accessor();  // host/<dir>/<File>.cpp".
TEST(DefinitionHomesTest, EachBaseAccessorIsDefinedInTheFileItNames) {
    const std::regex accessor(R"(^    [\w:]+[*&] (\w+)\(\); +// host/([\w/]+\.cpp)$)");
    int checked = 0;
    std::istringstream in(Source("core/Base.h"));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, accessor)) continue;
        EXPECT_TRUE(Defines(m[2], "Base::" + m[1].str())) << "Base::" << m[1] << " is not defined in " << m[2];
        ++checked;
    }
    EXPECT_EQ(checked, 8);
}

// LuaHelper.h: "static GameManager* GetGameManager(); // defined in host/startup/GameManager.cpp".
TEST(DefinitionHomesTest, LuaHelpersGameManagerIsDefinedInTheFileItNames) {
    const std::string header = Source("scripting/LuaHelper.h");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(header, m, std::regex(R"((\w+)\(\); // defined in host/([\w/]+\.cpp))")));
    EXPECT_EQ(m[1], "GetGameManager");
    EXPECT_TRUE(Defines(m[2], "LuaHelper::" + m[1].str())) << m[2];
}

} // namespace
} // namespace velmor
