// Packing: Zip, ZipFile and ZipDirectory.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/core/Util.h"
#include "host/diagnostics/ZipUtility.h"

namespace velmor {

namespace fs = std::filesystem;

struct ZipOutput {
    zip_t* archive = nullptr;
    std::string password;
};

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;

// The end-of-central-directory record alone: a valid archive with no entries. libzip
// deletes an archive that it would close empty, so that case is written by hand.
bool WriteEmptyArchive(const std::string& path) {
    static const unsigned char kEmpty[22] = {'P', 'K', 5, 6};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(kEmpty, 1, sizeof kEmpty, f) == sizeof kEmpty;
    return std::fclose(f) == 0 && ok;
}

std::string LastError(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

// Applies the entry's date, compression and (with a password) encryption.
void DescribeEntry(ZipOutput& out, zip_int64_t index, std::time_t date, bool compress) {
    if (zip_file_set_mtime(out.archive, zip_uint64_t(index), date, 0) < 0) throw ZipError(LastError(out.archive));
    if (compress && zip_set_file_compression(out.archive, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) < 0)
        throw ZipError(LastError(out.archive));
    if (!out.password.empty() &&
        zip_file_set_encryption(out.archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, out.password.c_str()) < 0)
        throw ZipError(LastError(out.archive));
}

std::string Joined(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// The last component of a path, ignoring trailing separators ("logs/" -> "logs").
std::string LastComponent(const std::string& path) {
    fs::path p(path);
    while (!p.empty() && p.filename().empty() && p.has_parent_path() && p != p.parent_path()) p = p.parent_path();
    return p.filename().string();
}

} // namespace

bool LogWriter::ZipUtility::Zip(const std::optional<std::vector<std::string>>& _fileOrDirectoryArray,
                                const std::optional<std::string>& _outputPathName, const std::string& _password,
                                ZipCallback* _zipCallback) {
    auto finish = [&](bool result) {
        if (_zipCallback) _zipCallback->OnFinished(result);
        return result;
    };
    if (!_fileOrDirectoryArray || !_outputPathName || _outputPathName->empty()) return finish(false);
    const std::string& output = *_outputPathName;

    // The archive is built under a temporary name and renamed over the old one only once
    // it is complete: a full or read-only disk leaves the previous archive as it was.
    const std::string partial = output + ".part";
    std::error_code ec;
    fs::remove(partial, ec);
    int error = 0;
    ZipOutput out{zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error), _password};
    if (!out.archive) {
        zip_error_t z;
        zip_error_init_with_code(&z, error);
        Util::LogError(std::string("[ZipUtility.Zip]: ") + output + ": " + zip_error_strerror(&z));
        zip_error_fini(&z);
        return finish(false);
    }

    bool ok = true;
    for (const std::string& path : *_fileOrDirectoryArray) {
        if (fs::is_directory(path, ec)) ok = ZipDirectory(path, "", &out, _zipCallback);
        else if (fs::is_regular_file(path, ec)) ok = ZipFile(path, "", &out, _zipCallback);
        else ok = false;
        if (!ok) break; // what was written so far stays in the archive
    }

    if (zip_get_num_entries(out.archive, 0) == 0) {
        zip_discard(out.archive);
        if (!WriteEmptyArchive(partial)) {
            Util::LogError("[ZipUtility.Zip]: cannot write " + output + ": " + std::strerror(errno));
            fs::remove(partial, ec);
            return finish(false);
        }
    } else if (zip_close(out.archive) < 0) {
        Util::LogError("[ZipUtility.Zip]: " + output + ": " + LastError(out.archive));
        zip_discard(out.archive);
        fs::remove(partial, ec);
        return finish(false);
    }
    fs::rename(partial, output, ec);
    if (ec) {
        Util::LogError("[ZipUtility.Zip]: cannot write " + output + ": " + ec.message());
        fs::remove(partial, ec);
        return finish(false);
    }
    return finish(ok);
}

bool LogWriter::ZipUtility::ZipFile(const std::string& _filePathName, const std::string& _parentRelPath,
                                    ZipOutput* _zipOutputStream, ZipCallback* _zipCallback) {
    ZipEntry entry;
    entry.Name = _parentRelPath + "/" + fs::path(_filePathName).filename().string();
    entry.DateTime = std::time(nullptr);
    try {
        std::error_code ec;
        const auto size = fs::file_size(_filePathName, ec);
        entry.Size = ec ? 0 : int64_t(size);
        if (_zipCallback && !_zipCallback->OnPreZip(entry)) return true;

        // The whole file, read now: a file that cannot be read fails here, not at closing.
        std::FILE* f = std::fopen(_filePathName.c_str(), "rb");
        if (!f) throw ZipError("cannot open " + _filePathName + ": " + std::strerror(errno));
        std::string bytes;
        char chunk[64 * 1024];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        const bool readFailed = std::ferror(f);
        std::fclose(f);
        if (readFailed) throw ZipError("cannot read " + _filePathName + ": " + std::strerror(errno));
        entry.Size = int64_t(bytes.size());

        void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* source = zip_source_buffer(_zipOutputStream->archive, copy, bytes.size(), 1);
        if (!source) {
            std::free(copy);
            throw ZipError(LastError(_zipOutputStream->archive));
        }
        const zip_int64_t index = zip_file_add(_zipOutputStream->archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw ZipError(entry.Name + ": " + LastError(_zipOutputStream->archive));
        }
        DescribeEntry(*_zipOutputStream, index, entry.DateTime, true);
    } catch (const std::exception& e) {
        Util::LogError(std::string("[ZipUtility.ZipFile]: ") + e.what());
        return false;
    }
    if (_zipCallback) _zipCallback->OnPostZip(entry);
    return true;
}

bool LogWriter::ZipUtility::ZipDirectory(const std::string& _path, const std::string& _parentRelPath,
                                         ZipOutput* _zipOutputStream, ZipCallback* _zipCallback) {
    const std::string folderName = LastComponent(_path);
    const std::string childParent = Joined(_parentRelPath, folderName);
    ZipEntry entry;
    entry.Name = childParent + "/";
    entry.DateTime = std::time(nullptr);
    entry.IsDirectory = true;
    std::vector<std::string> subfolders;
    try {
        if (_zipCallback && !_zipCallback->OnPreZip(entry)) return true;
        const zip_int64_t index = zip_dir_add(_zipOutputStream->archive, entry.Name.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0) throw ZipError(entry.Name + ": " + LastError(_zipOutputStream->archive));
        DescribeEntry(*_zipOutputStream, index, entry.DateTime, false);

        // Files first, in the order the file system lists them; a file that fails is left out.
        std::vector<std::string> files;
        for (const fs::directory_entry& child : fs::directory_iterator(_path)) {
            // Links are not followed: a linked folder could lead back up the tree, and a
            // link of either kind could pack a file from outside the folder.
            if (child.is_symlink()) continue;
            if (child.is_directory()) subfolders.push_back(child.path().string());
            else if (child.is_regular_file()) files.push_back(child.path().string());
        }
        for (const std::string& file : files) ZipFile(file, childParent, _zipOutputStream, _zipCallback);
    } catch (const std::exception& e) {
        Util::LogError(std::string("[ZipUtility.ZipDirectory]: ") + e.what());
        return false;
    }
    for (const std::string& sub : subfolders)
        if (!ZipDirectory(sub, childParent, _zipOutputStream, _zipCallback)) return false;
    if (_zipCallback) _zipCallback->OnPostZip(entry);
    return true;
}

} // namespace velmor
