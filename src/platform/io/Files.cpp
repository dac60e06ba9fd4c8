/*
 * Reads and writes whole files and manages folders with stateless functions, so callers need no
 * set order. Text and copy calls run on top of the byte calls, so there is one read path and one
 * write path. A write fills a temporary file beside the target and renames it over the target as
 * its last step. System errors become FileError through Fail, while the three queries at the top
 * answer false instead.
 */
#include "platform/io/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace velmor::platform::files {

namespace fs = std::filesystem;

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::string& reason) {
    throw FileError(what + " '" + path + "': " + reason);
}
} // namespace

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Uses lstat because stat would report on the link's target; a missing path gives false.
bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Bytes ReadBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) Fail("Cannot open file", path, std::strerror(errno));
    Bytes out;
    uint8_t chunk[64 * 1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    bool failed = std::ferror(f) != 0;
    // fclose may overwrite errno, so the read's reason is saved first.
    int err = errno;
    std::fclose(f);
    if (failed) Fail("Cannot read file", path, std::strerror(err));
    return out;
}

std::string StripByteOrderMark(std::string text) {
    // char may be signed, and then 0xEF would compare as a negative number; the casts prevent
    // that.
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
    // An error is ignored if a folder stands at the path anyway, for example one that another
    // process made in the meantime.
    if (ec && !fs::is_directory(path)) Fail("Cannot create folder", path, ec.message());
}

namespace {
// A new file beside `path` under a name nobody chose before us: O_EXCL fails on anything
// already there (a planted link included) and O_NOFOLLOW never goes through a link.
int CreateTemporary(const std::string& path, std::string& temp) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".part-";
        for (int i = 0; i < 6; ++i) temp += kDigits[random() % 36];
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken earns another try; other errors, such as a missing permission,
        // go back at once with errno set.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// write may take only part of the data, so the loop moves on by what was taken: 10 bytes with 4
// accepted leaves 6 for the next round.
bool WriteAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

void WriteBytes(const std::string& path, const void* data, size_t size) {
    fs::path target(path);
    if (target.has_parent_path()) CreateDirectories(target.parent_path().string());
    std::string temp;
    int fd = CreateTemporary(path, temp);
    if (fd < 0) Fail("Cannot write file", path, std::strerror(errno));
    bool ok = WriteAll(fd, data, size);
    int err = errno;
    // close can report a write error that came late, so it counts as a failure too, but it never
    // replaces an earlier reason.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        Fail("Cannot write file", path, std::strerror(err));
    }
    // rename replaces a link at the target itself, never the file it points to.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved before unlink, which may set errno itself.
        err = errno;
        ::unlink(temp.c_str());
        Fail("Cannot write file", path, std::strerror(err));
    }
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, text.data(), text.size()); }

void RemoveAll(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) Fail("Cannot remove", path, ec.message());
}

// The source is read completely before the target is touched, so a failed read leaves the target
// as it was.
void Copy(const std::string& from, const std::string& to) {
    Bytes b = ReadBytes(from);
    WriteBytes(to, b);
}

} // namespace velmor::platform::files
