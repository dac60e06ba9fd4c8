// Unpacking: the three forms of UnzipFile.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "host/core/Util.h"
#include "host/diagnostics/ZipUtility.h"

namespace velmor {

namespace fs = std::filesystem;

namespace {

// Size of the stack buffer through which ExtractFile moves an entry, so memory use there does not
// grow with the entry's size.
constexpr size_t kCopyChunk = 1024;

// A failure writing the output, as opposed to one reading the archive (ZipError).
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `name` would land outside the output folder: absolute ("/x", "\x"), with a
// drive letter ("C:x"), or climbing above its start through "..". Both separators count,
// since archives made elsewhere use either.
bool EscapesFolder(const std::string& name) {
    // front() needs a non-empty name; UnzipBytes skips empty names before it calls this.
    if (name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    // Depth is counted along the path, not just at its end: "a/../b" goes 1, 0, 1 and stays
    // inside, while "a/../../b" reaches -1 at the second ".." and is refused, even though "b"
    // follows.
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string_view part(name.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            // Empty parts (doubled or trailing separators) and "." name no new level. Counting
            // them would let "a/./../../b" pass, since its "." would pay for one "..".
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

// Whether writing `name` below `output` would pass through a link already there (a linked
// folder on the way, or a link in the file's place): the name check alone cannot see
// where such a link leads, so these entries are skipped like escaping names.
bool CrossesLink(const std::string& output, const std::string& name) {
    // The path grows one component at a time, and each prefix is tested: for "out" and "a/b.txt"
    // that is "out/a", then "out/a/b.txt". The output folder itself is not tested, so it may be a
    // link.
    fs::path at(output);
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        at /= part;
        std::error_code ec;
        // symlink_status looks at the link itself, where status would follow it. A component that
        // does not exist yet is not a link and passes.
        if (fs::symlink_status(at, ec).type() == fs::file_type::symlink) return true;
    }
    return false;
}

// The archive is only read, so it is discarded rather than closed: there are no changes to write
// back.
struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
// Drops the result of fclose, which suits the error paths. The success path closes the file itself
// to see that result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Copies one file entry to `target` in 1024-byte chunks. A read failure (wrong password,
// damaged data) removes the partial file and throws ZipError.
void ExtractFile(zip_t* archive, zip_uint64_t index, const std::string& name, const std::string& target) {
    // No password is passed here: libzip uses the default one that UnzipBytes set on the archive.
    std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(archive, index, 0));
    if (!in) throw ZipError(name + ": " + zip_error_strerror(zip_get_error(archive)));

    std::error_code ec;
    // An archive may list "a/b.txt" without an entry for "a/", so the parent folders are made here
    // too.
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) throw WriteError("cannot create the folder of " + target + ": " + ec.message());
    // No-follow: a link put in the file's place after the check is not written through.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Once fdopen succeeds, the stream owns the descriptor and fclose closes it. If fdopen fails,
    // the descriptor is still ours and has to be closed by hand.
    std::unique_ptr<std::FILE, FileCloser> out(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
    if (!out && fd >= 0) ::close(fd);
    if (!out) throw WriteError("cannot create " + target + ": " + std::strerror(errno));

    char chunk[kCopyChunk];
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), chunk, sizeof chunk);
        if (n < 0) {
            // The text is copied into a string because libzip's message belongs to the entry
            // handle, which is closed as the exception leaves.
            const std::string reason = zip_error_strerror(zip_file_get_error(in.get()));
            // Closes the output before its file is removed.
            out.reset();
            fs::remove(target, ec);
            throw ZipError(name + ": " + reason);
        }
        if (n == 0) break;
        if (std::fwrite(chunk, 1, size_t(n), out.get()) != size_t(n))
            throw WriteError("cannot write " + target + ": " + std::strerror(errno));
    }
    // fwrite only fills a buffer, so a full disk may show up first when fclose flushes the rest.
    // release() gives up ownership beforehand; otherwise the deleter would close the file a second
    // time.
    if (std::fclose(out.release()) != 0) throw WriteError("cannot write " + target + ": " + std::strerror(errno));
}

// Joins with exactly one added separator at most: "out" and "out/" both give "out/a.txt" for
// "a.txt".
std::string Target(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The shared body of the byte-array and stream forms (arguments already checked).
bool UnzipBytes(const std::string& bytes, const std::string& output, const std::string& password,
                LogWriter::ZipUtility::UnzipCallback* callback) {
    // Reports the result to the callback and hands it back, so each return below notifies once. A
    // ZipError leaves without passing through here.
    auto finish = [&](bool result) {
        if (callback) callback->OnFinished(result);
        return result;
    };
    try {
        std::error_code ec;
        fs::create_directories(output, ec);
        if (ec) throw WriteError("cannot create " + output + ": " + ec.message());

        zip_error_t error;
        zip_error_init(&error);
        // The final 0 tells libzip not to free the buffer. It reads straight from `bytes`, which
        // therefore has to outlive the archive; the caller's string does.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) throw ZipError(zip_error_strerror(&error));
        std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!archive) {
            // A successful open hands the source to the archive; after a failed one it is still
            // ours to free.
            zip_source_free(source);
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw ZipError(reason);
        }
        zip_error_fini(&error);
        if (!password.empty()) zip_set_default_password(archive.get(), password.c_str());

        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) < 0)
                throw ZipError(zip_error_strerror(zip_get_error(archive.get())));
            // libzip marks in `valid` which fields it filled in; the others must not be read,
            // hence the defaults for name, size and date.
            const std::string name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
            if (name.empty()) continue;
            ZipEntry entry{name, (st.valid & ZIP_STAT_SIZE) ? int64_t(st.size) : 0,
                           (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0, name.back() == '/'};
            // The callback is asked before the name checks, so it may see an entry that is then
            // skipped. Its consent does not override those checks.
            if (callback && !callback->OnPreUnzip(entry)) continue;
            if (EscapesFolder(name) || CrossesLink(output, name)) continue;
            const std::string target = Target(output, name);
            if (entry.IsDirectory) {
                fs::create_directories(target, ec);
                if (ec) throw WriteError("cannot create " + target + ": " + ec.message());
                // Folder entries end here, so OnPostUnzip runs for extracted files only.
                continue;
            }
            ExtractFile(archive.get(), zip_uint64_t(i), name, target);
            if (callback) callback->OnPostUnzip(entry);
        }
    } catch (const WriteError& e) {
        Util::LogError(std::string("[ZipUtility.UnzipFile]: ") + e.what());
        // Only output failures become a false result. A ZipError passes this handler, and files
        // extracted before it stay on disk.
        return finish(false);
    }
    return finish(true);
}

} // namespace

bool LogWriter::ZipUtility::UnzipFile(const std::optional<std::string>& _filePathName,
                                      const std::optional<std::string>& _outputPath, const std::string& _password,
                                      UnzipCallback* _unzipCallback) {
    // Missing arguments are reported through the callback and the result, without a log line.
    if (!_filePathName || _filePathName->empty() || !_outputPath || _outputPath->empty()) {
        if (_unzipCallback) _unzipCallback->OnFinished(false);
        return false;
    }
    try {
        std::ifstream file(*_filePathName, std::ios::binary);
        if (!file) throw ZipError("cannot open " + *_filePathName + ": " + std::strerror(errno));
        // The pointer type selects the stream form, which has already called OnFinished whenever
        // it returns.
        return UnzipFile(&file, _outputPath, _password, _unzipCallback);
    } catch (const std::exception& e) {
        Util::LogError(std::string("[ZipUtility.UnzipFile]: ") + e.what());
        // Reached when opening failed or the stream form threw, and a ZipError from there skips
        // its OnFinished. This call supplies the one notification.
        if (_unzipCallback) _unzipCallback->OnFinished(false);
        return false;
    }
}

bool LogWriter::ZipUtility::UnzipFile(const std::vector<uint8_t>* _fileBytes,
                                      const std::optional<std::string>& _outputPath, const std::string& _password,
                                      UnzipCallback* _unzipCallback) {
    // Only a null pointer is refused; an empty array goes on and is left to libzip to judge.
    if (!_fileBytes || !_outputPath || _outputPath->empty()) {
        if (_unzipCallback) _unzipCallback->OnFinished(false);
        return false;
    }
    return UnzipBytes(std::string(_fileBytes->begin(), _fileBytes->end()), *_outputPath, _password, _unzipCallback);
}

bool LogWriter::ZipUtility::UnzipFile(std::istream* _inputStream, const std::optional<std::string>& _outputPath,
                                      const std::string& _password, UnzipCallback* _unzipCallback) {
    if (!_inputStream || !_outputPath || _outputPath->empty()) {
        if (_unzipCallback) _unzipCallback->OnFinished(false);
        return false;
    }
    // Reads from the stream's current position to its end into memory. A ZIP's directory sits at
    // its end, so libzip needs data it can seek in, which a plain stream may not offer.
    std::string bytes{std::istreambuf_iterator<char>(*_inputStream), std::istreambuf_iterator<char>()};
    if (_inputStream->bad()) throw ZipError("cannot read the archive stream");
    return UnzipBytes(bytes, *_outputPath, _password, _unzipCallback);
}

} // namespace velmor
