// The rotating log: entry format, rotation and stored counters, failure handling, archive.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "DiagnosticsFixture.h"
#include "host/diagnostics/LogEntryFormat.h"
#include "host/diagnostics/LogWriter.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using platform::LogType;
using test::ReadFile;

// The UTF-8 byte order mark. It is three bytes long, which is the 3 in the offsets the tests below
// use to skip it.
const std::string kBom = "\xEF\xBB\xBF";

// The clock of one entry after another works the date and seconds out once per second: its
// stamps must still be the local time of each entry, across second boundaries too.
TEST(LogEntryFormat, TheEntryClockAgreesWithTheLocalTimeAcrossSeconds) {
    LogClock clock;
    std::string previous;
    // 1100 ms is longer than a second, so the loop meets a second boundary wherever in a second it
    // starts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
    int secondsSeen = 0;
    while (std::chrono::steady_clock::now() < until) {
        // Each stamp is taken between two readings of the local time, which bound what it may say.
        const std::string before = LogTimestampText(NowLocal());
        std::string stamp;
        clock.AppendNow(stamp);
        const std::string after = LogTimestampText(NowLocal());
        ASSERT_EQ(stamp.size(), 23u) << stamp;
        // A stamp such as "2024/03/03 02:05:09.007" has 23 characters; the first 19 run from the
        // date to the seconds, the other four are the milliseconds.
        const std::string second = stamp.substr(0, 19);
        // The second may change between the readings: with 09.999 before and 10.000 after, either
        // second is right, but an older one kept by the clock is not.
        EXPECT_TRUE(second == before.substr(0, 19) || second == after.substr(0, 19))
            << before << " " << stamp << " " << after << ": a stale second";
        // Equal readings leave one possible value for the stamp between them, so here the
        // milliseconds are compared as well.
        if (before == after) {
            EXPECT_EQ(stamp, before);
        }
        if (!previous.empty() && previous.substr(0, 19) != stamp.substr(0, 19)) ++secondsSeen;
        previous = stamp;
    }
    EXPECT_GE(secondsSeen, 1) << "the run crossed no second";
}

class LogWriterTest : public test::DiagnosticsTest {
protected:
    platform::StoredSettings& settings() { return engine().Settings(); }
    std::string LogFile(int n) { return Persistent() + "/logfile" + std::to_string(n) + ".txt"; }
    // Counts line ends, which equals the number of entries as long as none of them carries a stack
    // or a message of several lines.
    static size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }
    void Write(int entries) {
        for (int i = 0; i < entries; ++i) LogWriter::LuaPrint("entry " + std::to_string(i));
    }
    // The writer looks at its file once per millisecond of its entries' clock: a change made
    // to the file is seen by the first entry of a later millisecond.
    static void LetTheWriterLook() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    // Removes the file and waits, so that the next entry starts a fresh one instead of going to
    // the removed file the writer may still hold open.
    void RemoveLogFile(int n) {
        fs::remove(LogFile(n));
        LetTheWriterLook();
    }
};

TEST(LogEntryFormat, TwelveHourClockWithoutMarker) {
    struct Case { LocalTimestamp t; const char* text; };
    // Hours 0 and 12 both read 12, and later ones drop by twelve: 14 gives 02, 23 gives 11. Years
    // are padded to four digits and milliseconds to three, so 999 gives 0999 and 7 gives 007.
    const Case cases[] = {
        {{2024, 3, 3, 14, 5, 9, 7}, "2024/03/03 02:05:09.007"},
        {{2024, 12, 31, 0, 0, 0, 0}, "2024/12/31 12:00:00.000"},
        {{2024, 1, 1, 12, 30, 0, 5}, "2024/01/01 12:30:00.005"},
        {{999, 1, 9, 23, 59, 59, 999}, "0999/01/09 11:59:59.999"},
        {{2024, 7, 4, 1, 2, 3, 40}, "2024/07/04 01:02:03.040"},
    };
    for (const Case& c : cases) EXPECT_EQ(LogTimestampText(c.t), c.text);

    const LocalTimestamp t{2024, 3, 3, 14, 5, 9, 7};
    const std::string stack = "at a()\nat b()";
    // An empty kind leaves the tab directly before the colon, and a null stack adds no line. With
    // a stack, its text follows on the next line and gets a line end of its own.
    EXPECT_EQ(LogEntryText(t, "", "hello", nullptr), "2024/03/03 02:05:09.007\t: hello\n");
    EXPECT_EQ(LogEntryText(t, "Error", "bad", &stack), "2024/03/03 02:05:09.007\tError: bad\nat a()\nat b()\n");
}

TEST_F(LogWriterTest, FreshInstallWritesFileZeroWithMarkAndSavesCountOne) {
    EXPECT_EQ(LogWriter::currentLogPath(), LogFile(0)) << "before Init";
    LogWriter::Init();
    LogWriter::LuaPrint("hello");
    const std::string text = ReadFile(LogFile(0));
    ASSERT_EQ(text.substr(0, 3), kBom);
    // FullMatch has to cover everything after the mark, so this also proves that the file holds
    // exactly one entry.
    EXPECT_TRUE(RE2::FullMatch(text.substr(3), R"(\d{4}/\d\d/\d\d (0[1-9]|1[0-2]):\d\d:\d\d\.\d{3}\t: hello\n)")) << text;
    // The default of -1 tells a count that was not saved from a saved one.
    EXPECT_EQ(settings().GetInt("LogCount", -1), 1);
    EXPECT_EQ(LogWriter::currentLogCount(), 1);

    LogWriter::LuaPrint("again"); // the mark only starts a new or empty file
    // The search starts at byte 1 to pass over the mark at byte 0; a second mark would be found.
    EXPECT_EQ(ReadFile(LogFile(0)).find(kBom, 1), std::string::npos);
}

TEST_F(LogWriterTest, EngineMessagesCarryTheirKindAndErrorsTheirStack) {
    LogWriter::Init();
    struct Case { LogType type; const char* expectedTail; };
    const Case cases[] = {
        {LogType::Log, "\tLog: m\n"},
        {LogType::Warning, "\tWarning: m\n"},
        {LogType::Assert, "\tAssert: m\n"},
        {LogType::Error, "\tError: m\nthe stack\n"},
        {LogType::Exception, "\tException: m\nthe stack\n"},
    };
    // The file is removed before each case, so it holds a single entry and the text after the mark
    // and the 23-character stamp is the whole tail. Every case passes the same stack, but it is
    // expected only for Error and Exception, not for Assert.
    for (const Case& c : cases) {
        RemoveLogFile(0);
        LogWriter::OnLog("m", "the stack", c.type);
        const std::string text = ReadFile(LogFile(0));
        ASSERT_GE(text.size(), 3 + 23u);
        EXPECT_EQ(text.substr(3 + 23), c.expectedTail) << platform::LogTypeName(c.type);
    }
    RemoveLogFile(0);
    LogWriter::OnLog("no trace", "", LogType::Error);
    EXPECT_EQ(ReadFile(LogFile(0)).substr(3 + 23), "\tError: no trace\n\n") << "an empty trace still ends its line";
}

TEST_F(LogWriterTest, After150EntriesTheSavedCountIs101) {
    LogWriter::Init();
    Write(150);
    // The saved count trails the one in memory: 101 against 150. Init resumes from the saved
    // value, so after a restart here the file would hold more entries than the count says.
    EXPECT_EQ(settings().GetInt("LogCount", -1), 101);
    EXPECT_EQ(LogWriter::currentLogCount(), 150);
    EXPECT_EQ(Lines(ReadFile(LogFile(0))), 150u);
}

TEST_F(LogWriterTest, The5000thEntryOpensTheNextFileDeletingItsOldContent) {
    std::ofstream(LogFile(1)) << "old content of file 1\n";
    LogWriter::Init();
    // One entry short of the switch: file 0 is still in use and file 1 keeps its old content until
    // it is needed.
    Write(4999);
    EXPECT_EQ(Lines(ReadFile(LogFile(0))), 4999u);
    EXPECT_EQ(LogWriter::currentFileIndex(), 0);
    EXPECT_EQ(ReadFile(LogFile(1)), "old content of file 1\n");

    LogWriter::LuaPrint("first of file 1");
    const std::string one = ReadFile(LogFile(1));
    EXPECT_EQ(one.substr(0, 3), kBom);
    EXPECT_EQ(Lines(one), 1u);
    EXPECT_NE(one.find("\t: first of file 1\n"), std::string::npos);
    // The entry that triggers the switch goes to the new file alone, and the count restarts at 1
    // for it.
    EXPECT_EQ(Lines(ReadFile(LogFile(0))), 4999u);
    EXPECT_EQ(LogWriter::currentFileIndex(), 1);
    EXPECT_EQ(LogWriter::currentLogCount(), 1);
    EXPECT_EQ(settings().GetInt("LogFileIndex", -1), 1);
    EXPECT_EQ(settings().GetInt("LogCount", -1), 1) << "a restart must not resume with the old file's count";
    EXPECT_EQ(LogWriter::currentLogPath(), LogFile(1));
}

TEST_F(LogWriterTest, InitResumesFromTheStoredCountersAndWrapsFromFiveToZero) {
    // The counters have to be stored before Init, which reads them. From 4998 the first entry
    // makes 4999 and the second 5000, and after file 5 comes file 0, so the files in rotation are
    // 0 to 5.
    settings().SetInt("LogFileIndex", 5);
    settings().SetInt("LogCount", 4998);
    std::ofstream(LogFile(0)) << "oldest\n";
    LogWriter::Init();
    EXPECT_EQ(LogWriter::currentLogPath(), LogFile(5));
    LogWriter::LuaPrint("last of five");  // count 4999: still file 5
    LogWriter::LuaPrint("first of zero"); // count 5000: wraps
    EXPECT_NE(ReadFile(LogFile(5)).find("last of five"), std::string::npos);
    const std::string zero = ReadFile(LogFile(0));
    EXPECT_EQ(zero.find("oldest"), std::string::npos);
    EXPECT_NE(zero.find("first of zero"), std::string::npos);
    EXPECT_EQ(settings().GetInt("LogFileIndex", -1), 0);

    // An index outside 0 to 5 must not become a file name; Init falls back to file 0.
    settings().SetInt("LogFileIndex", 9); // a damaged store
    LogWriter::Init();
    EXPECT_EQ(LogWriter::currentFileIndex(), 0);
}

TEST_F(LogWriterTest, AnUnwritableFileIsReportedOnceOnTheConsoleAndNeverLogged) {
    LogWriter::Init();
    // Engine messages now reach the writer through this listener. A failure reported to the
    // engine's log would therefore come straight back to the writer.
    const int listener = engine().Log().AddListener(
        [](const std::string& m, const std::string& s, LogType t) { LogWriter::OnLog(m, s, t); });
    fs::create_directories(LogFile(0)); // a folder where the file should be: no one can write it
    testing::internal::CaptureStderr();
    engine().Log().Error("first");
    engine().Log().Warning("second");
    LogWriter::LuaPrint("third");
    const std::string console = testing::internal::GetCapturedStderr();
    // Three entries fail, two through the listener and one directly, yet the console gets one
    // line.
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    EXPECT_NE(console.find("logfile0.txt"), std::string::npos) << console;
    // The two are "first" and "second": LuaPrint does not add to the history, and a logged failure
    // report would make a third.
    EXPECT_EQ(engine().Log().History().size(), 2u) << "the failure must not come back through the log";

    // The writer must recover by itself once the name is free again, without another Init.
    fs::remove(LogFile(0));
    engine().Log().Warning("works again");
    EXPECT_NE(ReadFile(LogFile(0)).find("Warning: works again"), std::string::npos);
    fs::remove(LogFile(0));
    fs::create_directories(LogFile(0));
    // The last entry was written successfully, so the writer has to look at the name again to
    // notice the folder now there; without the pause this entry could miss the change.
    LetTheWriterLook();
    testing::internal::CaptureStderr();
    LogWriter::LuaPrint("fails again");
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "a new failure after a success is reported";
    engine().Log().RemoveListener(listener);
}

// What an open per entry would do: the next entry goes to whatever file the name now names,
// a fresh one (with the mark) when it names none or an empty one, never through a link.
TEST_F(LogWriterTest, AFileRemovedRenamedReplacedOrEmptiedUnderTheWriterIsFollowed) {
    const std::string outside = Persistent() + "/outside.txt";
    struct Case {
        const char* change;
        std::function<void(const std::string& file)> make;
        std::string expected; // the log file's text after the next entry ("@" stands for the entry)
    };
    const Case cases[] = {
        {"removed", [](const std::string& f) { fs::remove(f); }, kBom + "@"},
        {"renamed away", [](const std::string& f) { fs::rename(f, f + ".old"); }, kBom + "@"},
        {"replaced by another file",
         [](const std::string& f) {
             std::ofstream(f + ".new") << "another file\n";
             // The rename puts a different file under the same name. The new content must survive
             // and gets no mark, because the file is not empty.
             fs::rename(f + ".new", f);
         },
         "another file\n@"},
        {"emptied", [](const std::string& f) { fs::resize_file(f, 0); }, kBom + "@"},
        {"replaced by a link",
         [&](const std::string& f) {
             // The link is made under another name and renamed into place because create_symlink
             // fails on a name that exists. The expected text is a fresh file with its mark, not
             // "untouched" followed by the entry.
             std::ofstream(outside) << "untouched";
             fs::create_symlink(outside, f + ".link");
             fs::rename(f + ".link", f);
         },
         kBom + "@"},
    };
    LogWriter::Init();
    for (const Case& c : cases) {
        RemoveLogFile(0);
        // Makes the writer use the file before the change, so that the change happens under it and
        // not before its first entry.
        LogWriter::LuaPrint("before");
        c.make(LogFile(0));
        LetTheWriterLook();
        LogWriter::LuaPrint("after");
        const std::string text = ReadFile(LogFile(0));
        // The "@" splits the check: the text before it is compared exactly, the entry by pattern
        // because its time varies. For a lone mark the split is at 3, for "another file" with its
        // line end at 13.
        const std::size_t at = c.expected.find('@');
        // Stops the test here if the file is too short, since substr throws when its start lies
        // past the end.
        ASSERT_GE(text.size(), at) << c.change;
        EXPECT_EQ(text.substr(0, at), c.expected.substr(0, at)) << c.change;
        EXPECT_TRUE(RE2::FullMatch(text.substr(at), R"([0-9/ :.]{23}\t: after\n)")) << c.change << ": " << text;
        // symlink_status does not follow links, so a link left in place would show up as one
        // instead of as the file it points to.
        EXPECT_EQ(fs::symlink_status(LogFile(0)).type(), fs::file_type::regular) << c.change;
    }
    EXPECT_EQ(ReadFile(outside), "untouched") << "written through a link";
    // RemoveLogFile takes away only the numbered file, so the ".old" file from the renaming case
    // is still there after the loop.
    EXPECT_NE(ReadFile(LogFile(0) + ".old").find("\t: before\n"), std::string::npos) << "the renamed file keeps its entries";
}

TEST_F(LogWriterTest, EntriesFromSeveralThreadsAreAllKept) {
    LogWriter::Init();
    const int listener = engine().Log().AddListener(
        [](const std::string& m, const std::string& s, LogType t) { LogWriter::OnLog(m, s, t); });
    engine().Log().SetHistoryLimit(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Warnings are written without a stack, so each makes one line. Four threads with 100
            // each give 400, well below the 5000 that would switch files.
            for (int i = 0; i < 100; ++i) engine().Log().Warning("t" + std::to_string(t) + " " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    engine().Log().RemoveListener(listener);
    EXPECT_EQ(Lines(ReadFile(LogFile(0))), 400u);
    EXPECT_EQ(LogWriter::currentLogCount(), 400);
}

TEST_F(LogWriterTest, CompressLogPacksTheExistingFilesInOrder) {
    // Init has not been called and no log file exists yet: the result must still be a readable
    // archive.
    const std::string empty = LogWriter::CompressLog();
    EXPECT_EQ(empty, Persistent() + "/log.zip");
    auto listed = test::PythonZipList(empty);
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output, "ok\n") << "an archive with no entries";

    // File 3 is created before file 0, yet file 0 must be listed first: the order follows the
    // index, not the time of creation.
    std::ofstream(LogFile(3)) << "three\n";
    std::ofstream(LogFile(0)) << std::string(10000, 'z') << "\n";
    const std::string path = LogWriter::CompressLog();
    listed = test::PythonZipList(path);
    // The sizes include the line ends: 10000 + 1 and 5 + 1. The absent files between them are
    // skipped, and entry names begin with a slash.
    EXPECT_EQ(listed.output, "/logfile0.txt 8 10001\n/logfile3.txt 8 6\nok\n"); // 8: Deflate
    // A second, independent reader checks the archive, in case Python's is more lenient.
    const auto tested = test::RunCommand("unzip -t '" + path + "'");
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_LT(fs::file_size(path), 1000u) << "compressed";
}

} // namespace
} // namespace velmor
