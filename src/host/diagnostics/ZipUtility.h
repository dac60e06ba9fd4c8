#pragma once
// ZIP packing and unpacking on libzip (Deflate, level 6). A password protects entries with
// the traditional PKWARE encryption, the one every standard tool (Info-ZIP unzip, Python's
// zipfile) reads; it is weak, and only as strong as its password.
//
// The operations catch their own failures, log them at error level with a bracketed prefix
// ("[ZipUtility.ZipFile]: " ...) and report false, except where a form of UnzipFile says a
// reader error passes to the caller. A callback's OnFinished runs at most once per call: with
// the result whenever the call returns, not at all when an error passes to the caller.
#include <cstdint>
#include <ctime>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/diagnostics/LogWriter.h"

namespace velmor {

struct ZipOutput; // an archive being written, with its password

// An archive entry as the callbacks see it.
struct ZipEntry {
    std::string Name;
    int64_t Size = 0;
    std::time_t DateTime = 0;
    bool IsDirectory = false;
};

// Raised by the archive reader for a corrupt archive or a wrong password.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LogWriter::ZipUtility {
public:
    // Derive to watch or filter packing.
    class ZipCallback {
    public:
        virtual ~ZipCallback() = default;
        // False skips the entry (a folder entry: the whole folder).
        virtual bool OnPreZip(const ZipEntry& _entry) { return true; }
        virtual void OnPostZip(const ZipEntry& _entry) {}
        virtual void OnFinished(bool _result) {}
    };

    // Derive to watch or filter unpacking.
    class UnzipCallback {
    public:
        virtual ~UnzipCallback() = default;
        virtual bool OnPreUnzip(const ZipEntry& _entry) { return true; }
        virtual void OnPostUnzip(const ZipEntry& _entry) {}
        virtual void OnFinished(bool _result) {}
    };

    // Packs the files and folders into a new archive at `_outputPathName` (replacing it): a
    // file as "/" + its name, a folder as "name/" with its tree below. A path that is neither
    // fails the call; the entries written before it stay in the archive. An archive with no
    // entries is still written (an empty ZIP).
    static bool Zip(const std::optional<std::vector<std::string>>& _fileOrDirectoryArray,
                    const std::optional<std::string>& _outputPathName, const std::string& _password,
                    ZipCallback* _zipCallback);

    // Unpacks into `_outputPath` (created if missing). Entries with an empty name, refused by
    // the callback, or whose name would land outside the output folder (absolute, a drive
    // letter, or climbing out through "..") are skipped. Files are replaced.
    // Path form: every failure is caught, logged and reported false.
    static bool UnzipFile(const std::optional<std::string>& _filePathName, const std::optional<std::string>& _outputPath,
                          const std::string& _password, UnzipCallback* _unzipCallback);
    // Byte-array and stream forms: failures writing files are caught, logged and reported
    // false; a corrupt archive or a wrong password throws ZipError to the caller.
    static bool UnzipFile(const std::vector<uint8_t>* _fileBytes, const std::optional<std::string>& _outputPath,
                          const std::string& _password, UnzipCallback* _unzipCallback);
    static bool UnzipFile(std::istream* _inputStream, const std::optional<std::string>& _outputPath,
                          const std::string& _password, UnzipCallback* _unzipCallback);

private:
    static bool ZipFile(const std::string& _filePathName, const std::string& _parentRelPath,
                        ZipOutput* _zipOutputStream, ZipCallback* _zipCallback);
    static bool ZipDirectory(const std::string& _path, const std::string& _parentRelPath, ZipOutput* _zipOutputStream,
                             ZipCallback* _zipCallback);
};

} // namespace velmor
