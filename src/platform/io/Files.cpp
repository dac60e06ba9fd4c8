/*
 * Blocking helpers that read and write whole files through memory. Failures of reading, writing,
 * creating and removing go through Fail as a FileError, while the two queries answer false
 * instead. ReadText and Copy build on ReadBytes, and WriteText and Copy on WriteBytes, which
 * creates missing parent folders and fills a ".part" file before renaming it over the target.
 */
#include "platform/io/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace velmor::platform::files {

namespace fs = std::filesystem;

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::string& reason) {
    throw FileError(what + " '" + path + "': " + reason);
}
} // namespace

// A path that cannot be examined counts as absent.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

Bytes ReadBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) Fail("Cannot open file", path, std::strerror(errno));
    Bytes out;
    uint8_t chunk[64 * 1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    // fread gives 0 both at the end and on an error; only ferror tells them apart. errno is saved
    // because fclose may change it.
    bool failed = std::ferror(f) != 0;
    int err = errno;
    std::fclose(f);
    if (failed) Fail("Cannot read file", path, std::strerror(err));
    return out;
}

// Removes a leading UTF-8 mark. The casts matter where char is signed, since 0xEF would otherwise
// compare as a negative number.
std::string StripByteOrderMark(std::string text) {
    if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
        text.erase(0, 3);
    return text;
}

std::string ReadText(const std::string& path) {
    Bytes b = ReadBytes(path);
    return StripByteOrderMark(std::string(b.begin(), b.end()));
}

void CreateDirectories(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path, ec);
    // An error is ignored if the folder is there anyway, for instance because another process made
    // it first.
    if (ec && !fs::is_directory(path)) Fail("Cannot create folder", path, ec.message());
}

void WriteBytes(const std::string& path, const void* data, size_t size) {
    fs::path target(path);
    if (target.has_parent_path()) CreateDirectories(target.parent_path().string());
    // Sits beside the target, so the rename stays within one folder, and a failed write leaves the
    // old file as it was.
    std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) Fail("Cannot write file", path, std::strerror(errno));
    // With size 0 `data` is not touched and may be null; the result is an empty file.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    int err = errno;
    // fclose stands first so that it runs even after a failed write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::remove(temp.c_str());
        Fail("Cannot write file", path, std::strerror(err));
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::remove(temp.c_str());
        Fail("Cannot write file", path, ec.message());
    }
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, text.data(), text.size()); }

// A path that does not exist is not an error.
void RemoveAll(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) Fail("Cannot remove", path, ec.message());
}

// The source is read completely before the target is touched, so a failed read leaves the target
// unchanged. Only the contents are copied.
void Copy(const std::string& from, const std::string& to) {
    Bytes b = ReadBytes(from);
    WriteBytes(to, b);
}

} // namespace velmor::platform::files
