/*
 * Looks up and reads package entries through a cache of libzip handles keyed by path. Read and
 * Contains both go through Archive, which checks the file on disk before handing out a handle. The
 * cache owns the handles, so callers must not close them.
 */
#include "platform/io/PackageReader.h"

#include <zip.h>

#include <filesystem>
#include <system_error>

#include "platform/io/ZipEntry.h"

namespace velmor::platform {

namespace fs = std::filesystem;

PackageReader::~PackageReader() { CloseAll(); }

void PackageReader::CloseAll() {
    // The archives are only read, so they are discarded, which closes them without writing.
    for (auto& [path, open] : m_Open) zip_discard(open.archive);
    m_Open.clear();
}

zip* PackageReader::Archive(const std::string& packagePath) {
    std::error_code ec;
    auto size = fs::file_size(packagePath, ec);
    if (ec) throw FileError("Cannot open package '" + packagePath + "': " + ec.message());
    auto mtime = fs::last_write_time(packagePath, ec).time_since_epoch().count();

    auto it = m_Open.find(packagePath);
    if (it != m_Open.end()) {
        // A change in either size or modification time makes the cached handle stale, and the
        // package is opened again.
        if (it->second.size == size && it->second.mtime == mtime) return it->second.archive;
        zip_discard(it->second.archive);
        m_Open.erase(it);
    }
    int err = 0;
    zip* archive = zip_open(packagePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw FileError("Cannot open package '" + packagePath + "': " + reason);
    }
    m_Open[packagePath] = Open{archive, static_cast<int64_t>(mtime), size};
    return archive;
}

// False means only that the entry is absent; a package that cannot be opened throws from Archive.
bool PackageReader::Contains(const std::string& packagePath, const std::string& entry) {
    return zip_name_locate(Archive(packagePath), entry.c_str(), 0) >= 0;
}

Bytes PackageReader::Read(const std::string& packagePath, const std::string& entry) {
    zip* archive = Archive(packagePath);
    zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
    if (index < 0) throw FileError("Cannot find '" + entry + "' in package '" + packagePath + "'");
    try {
        return ReadZipEntry(archive, static_cast<zip_uint64_t>(index));
    } catch (const ZipEntryError& e) {
        // Callers such as the driver's CompleteLocal catch FileError, which ZipEntryError does not
        // derive from.
        throw FileError("Cannot read '" + entry + "' in package '" + packagePath + "': " + e.what());
    }
}

} // namespace velmor::platform
