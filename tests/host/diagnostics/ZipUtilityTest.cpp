// Packing and unpacking, checked with the standard tools and with crafted archives.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiagnosticsFixture.h"
#include "host/diagnostics/ZipUtility.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using Zipper = LogWriter::ZipUtility;
using test::ReadFile;

// Records every callback, and refuses the entries named in `refuse`.
struct Recorder : Zipper::ZipCallback, Zipper::UnzipCallback {
    // Names as the archive stores them, in the order of the calls; names put in refuse must have
    // that same form.
    std::vector<std::string> pre, post, refuse;
    // One element per call, so comparing with {true} or {false} checks the result and also that it
    // was reported exactly once.
    std::vector<bool> finished;
    bool Decide(const ZipEntry& e) {
        // Recorded before the decision, so pre also lists refused entries.
        pre.push_back(e.Name);
        return std::find(refuse.begin(), refuse.end(), e.Name) == refuse.end();
    }
    bool OnPreZip(const ZipEntry& e) override { return Decide(e); }
    void OnPostZip(const ZipEntry& e) override { post.push_back(e.Name); }
    bool OnPreUnzip(const ZipEntry& e) override { return Decide(e); }
    void OnPostUnzip(const ZipEntry& e) override { post.push_back(e.Name); }
    // Overrides the method of both callback bases, so packing and unpacking report to the same
    // list.
    void OnFinished(bool r) override { finished.push_back(r); }
};

// An archive with exactly these entries (a name ending in "/" is a folder), built with
// libzip directly so names the packer would never write can be tried.
std::vector<uint8_t> CraftArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                                  const std::string& password = "") {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Opening hands the source to the archive, and zip_close would release it with the bytes just
    // written. The extra reference keeps the buffer readable until zip_source_free below.
    zip_source_keep(buffer);
    // ZIP_TRUNCATE starts a new archive, as the empty buffer isn't a valid one to open.
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries) {
        zip_int64_t i;
        if (!name.empty() && name.back() == '/') {
            i = zip_dir_add(z, name.c_str(), 0);
        } else {
            // The last argument 0 means that libzip neither copies nor frees the data. It is read
            // during zip_close, so entries must stay alive until then.
            zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
            i = zip_file_add(z, name.c_str(), s, 0);
        }
        // libzip reports failure as -1, which must not reach the cast to an unsigned index
        // unnoticed.
        EXPECT_GE(i, 0) << name << ": " << zip_strerror(z);
        if (!password.empty()) zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, password.c_str());
    }
    // The archive's bytes are produced here; before the close the buffer has nothing to read.
    EXPECT_EQ(zip_close(z), 0);
    zip_source_open(buffer);
    // Seeking to the end makes the position equal the size; the second seek returns to the start
    // for reading.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

class ZipUtilityTest : public test::DiagnosticsTest {
protected:
    // Gives the absolute path of what Put writes under the same relative name, so Put("a.txt") and
    // In("a.txt") belong together.
    std::string In(const std::string& rel) { return dir.Str() + "/in/" + rel; }
    void Put(const std::string& rel, const std::string& content) { dir.Write("in/" + rel, content); }
    std::vector<std::string> Errors() { return Logged(platform::LogType::Error); }
};

TEST_F(ZipUtilityTest, PacksFilesAndFolderTreesThatStandardToolsRead) {
    Put("a.txt", "alpha");
    Put("tree/b.txt", std::string(5000, 'b'));
    Put("tree/sub/c.txt", "gamma");
    const std::string out = dir.Str() + "/out.zip";
    Recorder r;
    // A file listed by itself is stored with a leading slash, "/a.txt", while a folder's entries
    // begin with the folder's own name, "tree/...".
    ASSERT_TRUE(Zipper::Zip(std::vector<std::string>{In("a.txt"), In("tree")}, out, "", &r));
    EXPECT_EQ(r.finished, std::vector<bool>{true});
    EXPECT_EQ(r.pre, (std::vector<std::string>{"/a.txt", "tree/", "tree/b.txt", "tree/sub/", "tree/sub/c.txt"}));
    // A folder's post call comes after its whole content, so the inner "tree/sub/" is closed
    // before "tree/". The pre calls run the other way, folder first.
    EXPECT_EQ(r.post, (std::vector<std::string>{"/a.txt", "tree/b.txt", "tree/sub/c.txt", "tree/sub/", "tree/"}));

    const auto listed = test::PythonZipList(out);
    // Each line holds name, method and unpacked size. Files use method 8, deflate, and folders are
    // stored with 0; "ok" closes a listing that was read without error.
    EXPECT_EQ(listed.output, "/a.txt 8 5\ntree/ 0 0\ntree/b.txt 8 5000\ntree/sub/ 0 0\ntree/sub/c.txt 8 5\nok\n");
    // A second tool unpacks every entry in memory and compares checksums, so the content is
    // covered and not just the listing.
    const auto tested = test::RunCommand("unzip -t '" + out + "'");
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
}

TEST_F(ZipUtilityTest, CallbacksCanSkipFilesAndWholeFolders) {
    Put("keep.txt", "k");
    Put("skip.txt", "s");
    Put("tree/inner.txt", "i");
    const std::string out = dir.Str() + "/out.zip";
    Recorder r;
    // "tree/" alone is enough to drop the whole branch: tree/inner.txt isn't in the archive.
    r.refuse = {"/skip.txt", "tree/"};
    // A refusal isn't a failure, so the call still succeeds. Refused entries get no post call.
    ASSERT_TRUE(Zipper::Zip(std::vector<std::string>{In("keep.txt"), In("skip.txt"), In("tree")}, out, "", &r));
    EXPECT_EQ(test::PythonZipList(out).output, "/keep.txt 8 1\nok\n");
    EXPECT_EQ(r.post, std::vector<std::string>{"/keep.txt"});
}

TEST_F(ZipUtilityTest, FailuresReportFalseOnceAndKeepWhatWasWritten) {
    Put("first.txt", "1");
    Put("x/dup.txt", "2");
    Put("y/dup.txt", "3");
    const std::string out = dir.Str() + "/out.zip";
    // A null listing means that no archive may exist afterwards, and a null logged means that no
    // error line is expected.
    struct Case { const char* name; std::optional<std::vector<std::string>> paths; std::optional<std::string> output;
                  const char* listing; const char* logged; };
    // Work stops at the first failure: with the missing path in the middle, first.txt is in the
    // archive and x/dup.txt after it is not. In the last row both files become "/dup.txt", because
    // the folder isn't part of a single file's name; that failure is logged, the missing path
    // isn't.
    const Case cases[] = {
        {"no list", std::nullopt, out, nullptr, nullptr},
        {"no output", std::vector<std::string>{In("first.txt")}, std::nullopt, nullptr, nullptr},
        {"empty output", std::vector<std::string>{In("first.txt")}, std::string(), nullptr, nullptr},
        {"missing path", std::vector<std::string>{In("first.txt"), In("missing"), In("x/dup.txt")}, out,
         "/first.txt 8 1\nok\n", nullptr},
        {"a name twice", std::vector<std::string>{In("x/dup.txt"), In("y/dup.txt")}, out, "/dup.txt 8 1\nok\n",
         "[ZipUtility.ZipFile]: "},
    };
    for (const Case& c : cases) {
        // Each row needs a clean start, or an archive or log line from the row before would be
        // taken for its own.
        fs::remove(out);
        engine().Log().ClearHistory();
        Recorder r;
        EXPECT_FALSE(Zipper::Zip(c.paths, c.output, "", &r)) << c.name;
        EXPECT_EQ(r.finished, std::vector<bool>{false}) << c.name;
        if (c.listing) EXPECT_EQ(test::PythonZipList(out).output, c.listing) << c.name;
        else EXPECT_FALSE(fs::exists(out)) << c.name;
        const auto errors = Errors();
        if (c.logged) {
            // ASSERT, since errors[0] is read next.
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_EQ(errors[0].rfind(c.logged, 0), 0u) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }
    }
}

TEST_F(ZipUtilityTest, PasswordUsesTraditionalEncryptionThatStandardToolsRead) {
    Put("secret.txt", "top secret text");
    const std::string out = dir.Str() + "/locked.zip";
    ASSERT_TRUE(Zipper::Zip(std::vector<std::string>{In("secret.txt")}, out, "pa55", nullptr));
    // The plain text must not be found in the raw archive.
    EXPECT_EQ(ReadFile(out).find("top secret"), std::string::npos);
    // -p writes the content to standard output, where it can be compared directly.
    const auto unzip = test::RunCommand("unzip -P pa55 -p '" + out + "'");
    EXPECT_EQ(unzip.output, "top secret text");
    EXPECT_EQ(test::PythonZipList(out, "pa55").output, "/secret.txt 8 15\nok\n");
    EXPECT_NE(test::PythonZipList(out).exitCode, 0) << "readable without the password";

    // And back, through our reader (by bytes, as the file entry's absolute name would be skipped).
    const auto bytes = CraftArchive({{"s.txt", "top secret text"}}, "pa55");
    ASSERT_TRUE(Zipper::UnzipFile(&bytes, dir.Str() + "/plain", "pa55", nullptr));
    EXPECT_EQ(ReadFile(dir.Str() + "/plain/s.txt"), "top secret text");
    // The form that takes bytes lets the error through. Traditional encryption checks the password
    // with a single byte, so about one wrong password in 256 is noticed only while data is being
    // read, after output may have begun.
    EXPECT_THROW(Zipper::UnzipFile(&bytes, dir.Str() + "/wrong", "nope", nullptr), ZipError);
    EXPECT_FALSE(fs::exists(dir.Str() + "/wrong/s.txt")) << "no partial file is left";
}

TEST_F(ZipUtilityTest, UnpacksFolderTreesInEveryForm) {
    Put("tree/b.txt", std::string(3000, 'b')); // several 1024-byte chunks
    Put("tree/sub/c.txt", "gamma");
    const std::string archive = dir.Str() + "/tree.zip";
    // Packs the folder, not single files: its entries have relative names, which the reader
    // accepts.
    ASSERT_TRUE(Zipper::Zip(std::vector<std::string>{In("tree")}, archive, "", nullptr));
    const std::string data = ReadFile(archive);
    const std::vector<uint8_t> bytes(data.begin(), data.end());

    // Form 0 reads from a path, 1 from bytes in memory and 2 from a stream; all must give the same
    // files and callbacks.
    for (int form = 0; form < 3; ++form) {
        const std::string out = dir.Str() + "/out" + std::to_string(form) + "/deep"; // created if missing
        Recorder r;
        // Made anew on each pass, because reading moves the stream's position.
        std::istringstream stream(data);
        bool ok = form == 0 ? Zipper::UnzipFile(archive, out, "", &r)
                : form == 1 ? Zipper::UnzipFile(&bytes, out, "", &r)
                            : Zipper::UnzipFile(&stream, out, "", &r);
        ASSERT_TRUE(ok) << form;
        EXPECT_EQ(ReadFile(out + "/tree/b.txt"), std::string(3000, 'b'));
        EXPECT_EQ(ReadFile(out + "/tree/sub/c.txt"), "gamma");
        // Packing does make a post call for folders, so a callback shared by both directions can't
        // count on one.
        EXPECT_EQ(r.post, (std::vector<std::string>{"tree/b.txt", "tree/sub/c.txt"})) << "folders get no post call";
        EXPECT_EQ(r.finished, std::vector<bool>{true});
    }
}

TEST_F(ZipUtilityTest, SkipsEntriesThatWouldLandOutsideTheOutputFolder) {
    // The first six names point outside the folder: two climb out with "..", one is absolute, one
    // has a drive letter and two use backslashes. "ok/../fine.txt" also contains "..", but it
    // resolves to fine.txt inside the folder and is kept.
    const auto bytes = CraftArchive({
        {"../escape1.txt", "x"},
        {"a/../../escape2.txt", "x"},
        {"/absolute.txt", "x"},
        {"C:/drive.txt", "x"},
        {"\\backslash.txt", "x"},
        {"..\\escape3.txt", "x"},
        {"ok/../fine.txt", "fine"},
        {"good/", ""},
        {"good/x.txt", "good"},
        {"refused.txt", "x"},
    });
    // Two levels deep on purpose: an entry that climbs one level would land in jail, still inside
    // the temporary folder, where the scan below finds it.
    const std::string out = dir.Str() + "/jail/out";
    Recorder r;
    r.refuse = {"refused.txt"};
    // Skipped entries don't fail the call, and they get no post call.
    ASSERT_TRUE(Zipper::UnzipFile(&bytes, out, "", &r));
    EXPECT_EQ(r.post, (std::vector<std::string>{"ok/../fine.txt", "good/x.txt"}));
    std::vector<std::string> found;
    // Walks the whole temporary folder and not just out, so a file that landed elsewhere in it
    // shows up.
    for (const auto& e : fs::recursive_directory_iterator(dir.Str()))
        if (e.is_regular_file()) found.push_back(fs::relative(e.path(), dir.Path()).string());
    // Directory iteration has no defined order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"jail/out/fine.txt", "jail/out/good/x.txt"}));
}

TEST_F(ZipUtilityTest, ReaderErrorsAreCaughtByThePathFormAndPassedOnByTheOthers) {
    // The first four bytes are the signature of a zip entry, so a look at the signature alone
    // would accept this data.
    const std::vector<uint8_t> junk = {'P', 'K', 3, 4, 'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    const std::string junkPath = dir.Write("junk.zip", std::string(junk.begin(), junk.end()));
    const std::string out = dir.Str() + "/out";

    Recorder byPath;
    EXPECT_FALSE(Zipper::UnzipFile(junkPath, out, "", &byPath));
    EXPECT_EQ(byPath.finished, std::vector<bool>{false});
    Recorder missing;
    EXPECT_FALSE(Zipper::UnzipFile(dir.Str() + "/none.zip", out, "", &missing));
    EXPECT_EQ(missing.finished, std::vector<bool>{false});
    const auto errors = Errors();
    // One line for each of the two failures, the damaged archive and the missing one.
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) EXPECT_EQ(e.rfind("[ZipUtility.UnzipFile]: ", 0), 0u) << e;

    Recorder byBytes, byStream;
    // The caller of these two forms has to handle the exception; no final callback arrives in that
    // case.
    EXPECT_THROW(Zipper::UnzipFile(&junk, out, "", &byBytes), ZipError);
    std::istringstream stream(std::string(junk.begin(), junk.end()));
    EXPECT_THROW(Zipper::UnzipFile(&stream, out, "", &byStream), ZipError);
    EXPECT_TRUE(byBytes.finished.empty() && byStream.finished.empty()) << "no OnFinished when the error passes on";

    Recorder none;
    // The casts choose the overload, since a bare nullptr would fit more than one.
    EXPECT_FALSE(Zipper::UnzipFile(static_cast<const std::vector<uint8_t>*>(nullptr), out, "", &none));
    EXPECT_FALSE(Zipper::UnzipFile(static_cast<std::istream*>(nullptr), out, "", &none));
    EXPECT_FALSE(Zipper::UnzipFile(std::optional<std::string>(), out, "", &none));
    // The same bytes raised ZipError above. With an empty output folder the call returns false
    // instead, so the folder is checked before the archive is opened.
    EXPECT_FALSE(Zipper::UnzipFile(&junk, std::string(), "", &none));
    // Four calls, four reports of false: unlike reader errors, unusable arguments still lead to
    // the final callback.
    EXPECT_EQ(none.finished, std::vector<bool>(4, false));
}

TEST_F(ZipUtilityTest, AFileThatCannotBeWrittenFailsTheCall) {
    const auto bytes = CraftArchive({{"first.txt", "1"}, {"blocked.txt", "2"}, {"last.txt", "3"}});
    const std::string out = dir.Str() + "/out";
    // A folder already has the entry's name, so the file can't be created there.
    fs::create_directories(out + "/blocked.txt"); // a folder in the way
    Recorder r;
    // The form that takes bytes passes reader errors on, but a file that can't be created is
    // logged and returned as false.
    EXPECT_FALSE(Zipper::UnzipFile(&bytes, out, "", &r));
    EXPECT_EQ(r.finished, std::vector<bool>{false});
    // Unpacking stops at the blocked entry: first.txt was completed and last.txt gets no post
    // call.
    EXPECT_EQ(r.post, std::vector<std::string>{"first.txt"});
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("[ZipUtility.UnzipFile]: cannot create ", 0), 0u) << errors[0];
}

} // namespace
} // namespace velmor
