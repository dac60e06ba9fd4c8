// Files that fight back: a disk that fills while the log archive is written, links planted
// in the log folder or in an unpacking target. Nothing outside the folders being written or
// packed is touched, and a failed write leaves the previous file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <zip.h>

#include "host/diagnostics/DiagnosticsFixture.h"
#include "host/diagnostics/LogWriter.h"
#include "host/diagnostics/ZipUtility.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// Runs the log writer and the zip helper on real files, then compares file contents and archive
// entries. Noise gives data that hardly compresses, so a log can outgrow the size FileSizeCap lets
// the process write. ArchiveOf builds an archive in memory for the unpacking test. The link tests
// plant their links first, run the code, and then check that the target kept its text or that the
// link stayed out of the archive.
std::string Noise(size_t n) {
    // The fixed seed gives the same bytes on every run, so the compressed size does not vary.
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

// Caps the size of any file this process writes (as a full disk would), for one scope.
class FileSizeCap {
public:
    // SIGXFSZ kills the process by default; ignored, it lets the write fail with an error that the
    // code can handle, so it is ignored before the cap is set. Only the soft limit is lowered,
    // which lets the destructor raise it again without special rights.
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = m_Old;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    // The limit goes back first, so the signal is still ignored for as long as the cap holds.
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = nullptr;
};

class FileFaults : public test::DiagnosticsTest {
protected:
    std::string LogFile(int n) { return LogWriter::LogFilePath(n); }
};

TEST_F(FileFaults, ALogArchiveThatCannotBeWrittenLeavesTheOldOne) {
    std::ofstream(LogFile(0)) << "a short log\n";
    const std::string archive = LogWriter::CompressLog();
    const std::string before = ReadFile(archive);
    ASSERT_FALSE(before.empty());

    // 400000 random bytes stay about that size when deflated, far over the cap of 100000, so the
    // archive cannot fit.
    std::ofstream(LogFile(1), std::ios::binary) << Noise(400000);
    {
        // The cap must end with this block, because the last CompressLog call needs room to
        // succeed.
        FileSizeCap cap(100000);
        LogWriter::CompressLog();
    }
    EXPECT_EQ(ReadFile(archive), before) << "the previous archive was lost";
    EXPECT_FALSE(fs::exists(archive + ".part"));
    EXPECT_EQ(LogWriter::CompressLog(), archive);
    EXPECT_GT(ReadFile(archive).size(), before.size()) << "a later archive with room is written";
}

TEST_F(FileFaults, ALogFileReplacedByALinkIsNotWrittenThrough) {
    const std::string outside = dir.Write("outside/victim.txt", "untouched");
    // The link sits at the path of log 0, so opening that path for writing without care would
    // change the outside file.
    fs::create_symlink(outside, LogFile(0));
    LogWriter::Init();
    LogWriter::LuaPrint("a log line");
    EXPECT_EQ(ReadFile(outside), "untouched");
    // symlink_status looks at the link itself; fs::status would follow it and report a regular
    // file even if the link were still there.
    EXPECT_EQ(fs::symlink_status(LogFile(0)).type(), fs::file_type::regular);
    EXPECT_NE(ReadFile(LogFile(0)).find("a log line"), std::string::npos);
}

TEST_F(FileFaults, ALinkInTheLogFolderIsNotPacked) {
    const std::string secret = dir.Write("outside/secret.txt", "not a log");
    std::ofstream(LogFile(0)) << "log zero\n";
    fs::create_symlink(secret, LogFile(2));
    const std::string archive = LogWriter::CompressLog();
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    // The count catches a packed link even under a name other than the one looked up next.
    EXPECT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_LT(zip_name_locate(z, "/logfile2.txt", 0), 0);
    zip_discard(z);

    // Packing a folder skips links to files too.
    dir.Write("tree/own.txt", "own");
    fs::create_symlink(secret, dir.Str() + "/tree/link.txt");
    ASSERT_TRUE(LogWriter::ZipUtility::Zip(std::vector<std::string>{dir.Str() + "/tree"}, dir.Str() + "/tree.zip", "",
                                           nullptr));
    z = zip_open((dir.Str() + "/tree.zip").c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    EXPECT_GE(zip_name_locate(z, "tree/own.txt", 0), 0);
    EXPECT_LT(zip_name_locate(z, "tree/link.txt", 0), 0);
    zip_discard(z);
}

// Writes the archive into a growing memory buffer and copies the bytes out. zip_source_keep takes
// an extra reference because zip_close releases the archive's own, and the buffer must still exist
// to be read; zip_source_free gives the extra one back. The entry data is not copied when added,
// so the entries must live until zip_close.
std::vector<uint8_t> ArchiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), 0);
    zip_close(z);
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    std::vector<uint8_t> bytes(size_t(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

TEST_F(FileFaults, UnpackingNeverWritesThroughALinkInTheOutputFolder) {
    const std::string outside = dir.Str() + "/outside";
    fs::create_directories(outside);
    const std::string victim = dir.Write("outside/victim.txt", "untouched");
    const std::string out = dir.Str() + "/out";
    fs::create_directories(out);
    fs::create_symlink(outside, out + "/linked");
    fs::create_symlink(victim, out + "/file.txt");

    // The first entry passes through a linked folder, the second lands on a linked file. The third
    // comes last and shows that unpacking carries on after both.
    const auto bytes = ArchiveOf({{"linked/planted.txt", "x"}, {"file.txt", "overwritten"}, {"fine.txt", "ok"}});
    EXPECT_TRUE(LogWriter::ZipUtility::UnzipFile(&bytes, out, "", nullptr));
    EXPECT_FALSE(fs::exists(outside + "/planted.txt"));
    EXPECT_EQ(ReadFile(victim), "untouched");
    EXPECT_EQ(ReadFile(out + "/fine.txt"), "ok");
}

} // namespace
} // namespace velmor
