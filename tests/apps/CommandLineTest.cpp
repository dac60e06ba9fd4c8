// The player's command-line parser, on a small line of its own: values, modes, checks, help.
#include <gtest/gtest.h>

#include "player/CommandLine.h"

namespace {

using namespace velmor::player;

// Where the parser puts what it reads. The optional fields tell an option that was not given from
// one given as empty or 0; the plain ones keep their defaults.
struct Values {
    std::string data, script;
    std::optional<std::string> code;
    std::vector<std::string> sets, paths;
    int64_t frames = 0;
    double seconds = 0;
    int bots = 0;
    std::optional<uint64_t> seed;
    std::optional<int> shards;
    bool realtime = false;
};

// A small command line with two modes. The parser is handed pointers into v, so a Line has to stay
// where it was built, and each parse takes a new one to start from clean values.
struct Line {
    Values v;
    CommandLine line{"prog", "does things"};
    CommandLine::Mode* exec = nullptr;
    CommandLine::Mode* test = nullptr;
    Line() {
        line.Add("--data DIR", &v.data, "data folder");
        line.Add("--set KEY=VALUE", &v.sets, "a setting");
        // The exclusion is declared on both options, here and on --seconds.
        line.Add("--frames N", &v.frames, "frames").Positive().Excludes("--seconds");
        line.Add("--seconds S", &v.seconds, "seconds").Positive().Excludes("--frames");
        line.Add("--seed N", &v.seed, "seed");
        line.Add("--realtime", &v.realtime, "real time");
        exec = &line.AddMode("exec", "runs a script");
        // A single string takes one word, so a second is an error; the list behind PATHS in the
        // test mode takes several.
        exec->Positional("SCRIPT", &v.script, "the script");
        exec->Add("-e CODE", &v.code, "code");
        exec->Add("--bots N", &v.bots, "bots").Range(1, 10);
        // Needs looks at the whole line, not at the order: --shards may stand before --bots.
        exec->Add("--shards K", &v.shards, "shards").Needs("--bots");
        test = &line.AddMode("test", "runs tests");
        test->Positional("PATHS", &v.paths, "paths");
    }
    CommandLine::Parsed Parse(std::vector<std::string_view> words) { return line.Parse(words); }
};

TEST(CommandLine, ValuesInEveryFormAndPlace) {
    Line l;
    // Mixes the forms on purpose: a player option before the mode word and others after it, a
    // value joined by '=' and values as the next word, a repeated option and an empty value.
    auto parsed = l.Parse({"--data", "d", "exec", "--frames=5", "s.lua", "--set", "a=1", "--set", "b=2", "--seed", "7",
                           "-e", "", "--realtime", "--bots", "3", "--shards", "2"});
    EXPECT_EQ(parsed.mode, l.exec);
    EXPECT_FALSE(parsed.help || parsed.version);
    EXPECT_EQ(l.v.data, "d");
    EXPECT_EQ(l.v.script, "s.lua"); // not taken by the list option before it
    EXPECT_EQ(l.v.sets, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(l.v.frames, 5);
    EXPECT_EQ(l.v.seed, 7u);
    EXPECT_EQ(l.v.code, std::string()); // given empty is still given
    EXPECT_TRUE(l.v.realtime);
    EXPECT_EQ(l.v.bots, 3);
    EXPECT_EQ(l.v.shards, 2);

    Line t;
    // A lone "-" counts as a path, not as an option.
    EXPECT_EQ(t.Parse({"test", "a", "-", "b", "--seconds", "0.5"}).mode, t.test);
    EXPECT_EQ(t.v.paths, (std::vector<std::string>{"a", "-", "b"}));
    EXPECT_DOUBLE_EQ(t.v.seconds, 0.5);

    Line none;
    // A line without a mode word is valid and leaves the mode null.
    EXPECT_EQ(none.Parse({"--frames", "2"}).mode, nullptr);
    Line negative;
    negative.Parse({"exec", "--shards", "-3", "--bots", "1"}); // a value may begin with '-'
    EXPECT_EQ(negative.v.shards, -3);
}

// Each line holds one fault, and the message is compared whole, so any change of wording in the
// parser has to be made here too.
TEST(CommandLine, BadLinesNameTheWordAtFault) {
    const struct {
        std::vector<std::string_view> words;
        const char* message;
    } cases[] = {
        {{"dance"}, "The following argument was not expected: dance"},
        {{"--nope", "exec"}, "The following argument was not expected: --nope"},
        {{"-e", "x", "exec"}, "The following argument was not expected: -e"}, // a mode's option before the mode
        {{"exec", "a", "b"}, "The following argument was not expected: b"},
        {{"exec", "--frames"}, "--frames needs a value (N)"},
        {{"--frames", "0"}, "--frames: must be a whole number above 0, not '0'"},
        {{"--frames", "2.5"}, "--frames: must be a whole number above 0, not '2.5'"},
        {{"--frames", "+2"}, "--frames: must be a whole number above 0, not '+2'"},
        {{"--frames", "99999999999999999999"}, "--frames: must be a whole number above 0, not '99999999999999999999'"},
        {{"--seconds", "-1"}, "--seconds: must be a number above 0, not '-1'"},
        {{"--seconds", "nan"}, "--seconds: must be a number above 0, not 'nan'"},
        {{"--seconds", "inf"}, "--seconds: must be a number above 0, not 'inf'"},
        {{"--seed", "-1"}, "--seed: must be a whole number of 0 or more, not '-1'"},
        {{"exec", "--bots", "11"}, "--bots: must be a whole number from 1 to 10, not '11'"},
        {{"--frames", "1", "--seconds", "1"}, "--frames excludes --seconds"},
        {{"exec", "--shards", "2"}, "--shards requires --bots"},
        {{"--frames", "1", "--frames", "2"}, "--frames is given more than once"},
        {{"--realtime=yes"}, "--realtime takes no value"},
    };
    for (const auto& c : cases) {
        // New for each case, so that values and options seen in one line cannot affect the next.
        Line l;
        try {
            l.Parse(c.words);
            // Reached only when Parse did not throw. ADD_FAILURE lets the loop go on, so one run
            // reports every bad case.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(CommandLine, HelpAndVersionWinOverTheRestOfTheLine) {
    Line l;
    // The word "b" is one too many and would be an error by itself, as the test above shows;
    // --help still wins.
    auto parsed = l.Parse({"exec", "a", "b", "--help"}); // stops at the first help word
    EXPECT_TRUE(parsed.help);
    // The mode was read before the help word, so this is the help of exec.
    const std::string help = l.line.Help(parsed.mode);
    EXPECT_NE(help.find("SCRIPT"), std::string::npos) << help;
    EXPECT_NE(help.find("-e CODE"), std::string::npos) << help;
    EXPECT_NE(help.find("--frames N"), std::string::npos) << help; // the player's options too
    EXPECT_NE(help.find("not with --seconds"), std::string::npos) << help;
    EXPECT_NE(help.find("1 to 10"), std::string::npos) << help;

    Line top;
    EXPECT_TRUE(top.Parse({"-h"}).help);
    const std::string all = top.line.Help(nullptr);
    EXPECT_NE(all.find("exec"), std::string::npos);
    // The dots mark an option that may be repeated, here one backed by a list.
    EXPECT_NE(all.find("--set KEY=VALUE ..."), std::string::npos);
    EXPECT_EQ(all.find("-e CODE"), std::string::npos); // a mode's options are in its own help

    Line version;
    EXPECT_TRUE(version.Parse({"--frames", "2", "--version"}).version);
    Line modeVersion;
    // The version word is also understood after a mode, though only the player's line has it
    // tested with other options.
    EXPECT_TRUE(modeVersion.Parse({"exec", "--version"}).version);
}

} // namespace
