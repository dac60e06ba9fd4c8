// Archives that lie: entries whose bytes no longer match their CRC, entries declaring
// sizes far beyond their data, entries over the size limit. Every reader must refuse
// them with a clear error, never use the data or allocate what the header claims.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/io/PackageReader.h"
#include "platform/io/ZipEntry.h"
#include "support/TempDir.h"

namespace velmor::test {
namespace {

using platform::Bytes;

// Writes a ZIP holding one entry, stored (uncompressed) or deflated.
std::string WriteZip(const TempDir& dir, const std::string& name, const std::string& entry,
                     const std::string& content, bool store) {
    const std::string path = dir.Str() + "/" + name;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(z, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(z, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

// Sets the uncompressed size that both the local header and the central directory
// declare for the archive's only entry.
void DeclareSize(const std::string& path, uint32_t size) {
    std::string bytes = Slurp(path);
    const size_t local = bytes.find("PK\x03\x04");
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    PutU32(bytes, local + 22, size);
    PutU32(bytes, central + 24, size);
    Spit(path, bytes);
}

TEST(ArchiveFaults, AChangedEntryUnderItsOldCrcIsRefused) {
    TempDir dir;
    const std::string path = WriteZip(dir, "game.apk", "assets/lua/Main.lua", "print('the real game')", true);
    std::string bytes = Slurp(path);
    const size_t at = bytes.find("the real game");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 13, "a changed one");
    Spit(path, bytes);

    platform::PackageReader reader;
    try {
        reader.Read(path, "assets/lua/Main.lua");
        FAIL() << "the changed entry was read";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("CRC"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("assets/lua/Main.lua"), std::string::npos) << e.what();
    }
}

TEST(ArchiveFaults, AnIntactEntryReadsWhole) {
    TempDir dir;
    const std::string content(200000, 'x');
    const std::string path = WriteZip(dir, "game.apk", "assets/big.txt", content, false);
    platform::PackageReader reader;
    const Bytes got = reader.Read(path, "assets/big.txt");
    EXPECT_EQ(std::string(got.begin(), got.end()), content);
}

struct SizeCase {
    const char* name;
    uint32_t declared;
    const char* reason;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class DeclaredSize : public ::testing::TestWithParam<SizeCase> {};

// A small entry whose headers claim another size: the reader reads what is there and
// refuses the mismatch; it never allocates the claimed size first.
TEST_P(DeclaredSize, IsCheckedAgainstTheData) {
    TempDir dir;
    const std::string path = WriteZip(dir, "game.apk", "assets/files2.txt", std::string(4000, 'a'), false);
    DeclareSize(path, GetParam().declared);
    platform::PackageReader reader;
    try {
        reader.Read(path, "assets/files2.txt");
        FAIL() << "a lying entry was read";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, DeclaredSize,
                         ::testing::Values(SizeCase{"TwoGiB", 0x80000000u, "limit"},
                                           SizeCase{"HundredMiB", 100u << 20, "truncated"},
                                           SizeCase{"TooSmall", 10, "more data than it declares"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ArchiveFaults, AnEntryOverTheLimitIsRefusedBeforeItIsInflated) {
    TempDir dir;
    const std::string path = WriteZip(dir, "bomb.zip", "zeros", std::string(2 << 20, '\0'), false);
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    EXPECT_THROW(platform::ReadZipEntry(z, 0, 1 << 20), platform::ZipEntryError);
    EXPECT_EQ(platform::ReadZipEntry(z, 0, 4 << 20).size(), size_t(2 << 20));
    zip_discard(z);
}

} // namespace
} // namespace velmor::test
