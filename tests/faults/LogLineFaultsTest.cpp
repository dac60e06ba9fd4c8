// Text that outside input puts into the log and the input files: bytes that are not UTF-8 in
// a JSON log line, numbers past their type in a replay line, and credentials in a logged URL.
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/input/InputFile.h"
#include "platform/io/Url.h"
#include "platform/log/EngineLog.h"

namespace velmor {
namespace {

TEST(LogLineFaults, JsonLinesStayStrictJsonWhateverTheBytes) {
    struct Case {
        std::string message, expected;
    };
    const Case cases[] = {
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"}, // valid UTF-8 kept
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {std::string("nul \0 del \x7f", 11), std::string("nul \0 del \x7f", 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string line = platform::FormatJsonLine(platform::LogType::Log, platform::LogSource::Script, "t", c.message, "");
        nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        ASSERT_FALSE(j.is_discarded()) << line;
        EXPECT_EQ(j["message"].get<std::string>(), c.expected);
    }
}

TEST(LogLineFaults, ReplayLinesRefuseNumbersPastTheirType) {
    const char* refused[] = {
        R"({"frame":1,"event":"press","id":4294967326,"x":1,"y":1})",
        R"({"frame":1,"event":"press","id":-2147483649,"x":1,"y":1})",
        R"({"frame":1,"event":"press","id":18446744073709551615,"x":1,"y":1})",
        R"({"frame":1,"event":"press","x":1e39,"y":1})",
        R"({"frame":1,"event":"press","x":1,"y":-1e39})",
    };
    for (const char* line : refused) EXPECT_THROW(platform::ParseInputLine(line), platform::InputFileError) << line;
    EXPECT_NO_THROW(platform::ParseInputLine(R"({"frame":1,"event":"press","id":2147483647,"x":3.4e38,"y":0})"));
}

TEST(LogLineFaults, LoggedUrlsHideTheirCredentials) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:SECRET@127.0.0.1:8080/a.bndl", "http://***@127.0.0.1:8080/a.bndl"},
        {"https://token@host/p?q=a@b", "https://***@host/p?q=a@b"},
        {"http://host/path@not-credentials", "http://host/path@not-credentials"},
        {"http://127.0.0.1/a", "http://127.0.0.1/a"},
        {"file:///tmp/a@b", "file:///tmp/a@b"},
        {"jar:file:///x.apk!/assets/a", "jar:file:///x.apk!/assets/a"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(platform::RedactUrl(url), shown);
}

} // namespace
} // namespace velmor
