/*
 * Compares Base64 and MD5 results with literal expected values, then checks the routines against
 * each other. Base64 text is decoded, and whatever decodes is encoded and decoded once more. Each
 * MD5 text is hashed from memory and again from a file holding the same bytes, so both entry
 * points have to agree. Bad Base64 shows up as an empty optional, while a file that cannot be
 * hashed raises std::runtime_error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/diagnostics/Base64.h"
#include "host/diagnostics/Md5.h"
#include "support/TempDir.h"

namespace velmor {
namespace {

TEST(Base64, DecodesOnlyWellFormedText) {
    struct Case { const char* text; std::optional<std::string> bytes; };
    const Case cases[] = {
        {"", std::string()},
        {"Zg==", std::string("f")},
        {"Zm8=", std::string("fo")},
        {"Zm9v", std::string("foo")},
        {"Zm9v\r\nYmFy", std::string("foobar")}, // line breaks are ignored
        {"+/+/", std::string("\xfb\xff\xbf")},
        {"Zg", std::nullopt},         // missing padding
        {"Zg=a", std::nullopt},       // padding inside
        {"Z===", std::nullopt},       // three padding characters
        {"Zg==Zg==", std::nullopt},   // padding before the end
        {"Zm-v", std::nullopt},       // URL alphabet
        {"Zm9v====", std::nullopt},  // too much padding
    };
    for (const Case& c : cases) {
        auto got = Base64Decode(c.text);
        if (!c.bytes) {
            EXPECT_FALSE(got.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
        std::string plain = *c.bytes;
        // The round trip is compared as bytes, not as text, because text with a line break and
        // text without one decode to the same bytes.
        auto again = Base64Decode(Base64Encode({reinterpret_cast<const uint8_t*>(plain.data()), plain.size()}));
        EXPECT_EQ(std::string(again->begin(), again->end()), plain);
    }
    EXPECT_EQ(Base64Encode(std::vector<uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
}

TEST(Md5, TextAndFileGiveTheStandardDigest) {
    struct Case { std::string text; const char* digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"h\xC3\xA9llo w\xC3\xB6rld", "ed0c22cc110ede12327851863c078138"},
        {"\xF0\x9F\x98\x80\xF0\x9D\x84\x9E", "6bfbfb047c5440e2ea5d45e39f1bb73e"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        EXPECT_EQ(Md5Hex(c.text), c.digest);
        const std::string path = dir.Str() + "/f.bin";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is hashed. Opening it truncates, so one path serves every case.
        std::ofstream(path, std::ios::binary) << c.text;
        EXPECT_EQ(Md5FileHex(path), c.digest);
    }
}

TEST(Md5, UnreadableFileNamesTheReason) {
    test::TempDir dir;
    try {
        Md5FileHex(dir.Str() + "/missing.bin");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Md5FileHex(dir.Str()), std::runtime_error); // a folder
}

} // namespace
} // namespace velmor
