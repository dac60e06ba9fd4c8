/*
 * Collects assets, turns them into ZIP items with a JSON index in front, and lets libzip write the
 * archive. An asset is held as bytes or as a file path; file-backed ones are read through a libzip
 * callback while the archive is closed, and a read error travels back to WriteZip in a shared
 * failure string. Both outputs build the same items and end in WriteZip, ToBytes by way of a
 * temporary file. Entry names, times and attributes come from fixed values or the order of adding,
 * which keeps the output repeatable.
 */
#include "platform/assets/BundleWriter.h"

#include <zip.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/assets/BundleFormat.h"

namespace velmor::platform {

using nlohmann::json;

namespace {

const char* Extension(AssetKind kind) {
    switch (kind) {
    case AssetKind::Template:
    case AssetKind::Sprite:
    case AssetKind::Manifest:
        return ".json";
    case AssetKind::Texture:
        return ".png";
    case AssetKind::SoundClip:
        return ".snd";
    case AssetKind::Font:
        return ".ttf";
    case AssetKind::Text:
        return ".txt";
    }
    return ".bin";
}

// Items passes the answer on as `store`, so entries of these kinds skip the deflate step in
// WriteZip.
bool AlreadyCompressed(AssetKind kind) { return kind == AssetKind::Texture || kind == AssetKind::SoundClip; }


// A libzip source that reads a file only while the archive is written, in libzip's chunks.
// A file that cannot be read, or that is not the size it had when it was added, fails the
// write with the file's name kept for the error text.
struct FileSource {
    std::string path;
    zip_uint64_t size = 0;
    const ZipReadProgress* progress = nullptr;
    // Points at a local string of WriteZip that all file sources of one archive share, so the
    // archive must be closed or discarded before that string goes.
    std::string* failure = nullptr;
    std::FILE* file = nullptr;
    zip_uint64_t done = 0;
    bool reported = false; // the end was reported
    zip_error_t error{};

    // Keeps only the first failure, as later ones may just follow from it. Returns -1, libzip's
    // sign for a failed command, so that callers can return the result directly.
    zip_int64_t Fail(const std::string& why) {
        if (failure->empty()) *failure = path + ": " + why;
        zip_error_set(&error, ZIP_ER_READ, 0);
        return -1;
    }

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* s = static_cast<FileSource*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            s->file = std::fopen(s->path.c_str(), "rb");
            // The count and the end flag start over with each open, so a source that is opened
            // again is checked from its first byte.
            s->done = 0;
            s->reported = false;
            return s->file ? 0 : s->Fail(std::strerror(errno));
        case ZIP_SOURCE_READ: {
            const size_t n = std::fread(data, 1, length, s->file);
            if (n < length && std::ferror(s->file)) return s->Fail(std::strerror(errno));
            s->done += n;
            // With a size of 10, a read that brings `done` to 12 fails at once, and so does a read
            // of 0 bytes while `done` is 7.
            if (s->done > s->size || (n == 0 && s->done != s->size)) return s->Fail("the file changed while it was packed");
            // The end can be seen twice: when the last bytes bring `done` up to `size`, and again
            // in the read of 0 bytes after it; `reported` holds the second back. An empty file has
            // its end reported by its one read of 0 bytes.
            if (*s->progress && (n > 0 || !s->reported)) (*s->progress)(n, s->done == s->size);
            s->reported = s->reported || s->done == s->size;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            if (s->file) std::fclose(s->file);
            s->file = nullptr;
            return 0;
        case ZIP_SOURCE_STAT: {
            // What a buffer source of the same data tells, so the archive's bytes are the same.
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = st->comp_size = s->size;
            st->mtime = 0;
            st->comp_method = ZIP_CM_STORE;
            st->encryption_method = ZIP_EM_NONE;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, length);
        // Once the source exists libzip owns the state, so this is where it is deleted; WriteZip
        // deletes it only when creating the source failed.
        case ZIP_SOURCE_FREE:
            if (s->file) std::fclose(s->file);
            zip_error_fini(&s->error);
            delete s;
            return 0;
        // Lists just the commands handled above. Seeking is left out, so libzip has to read the
        // file from front to back.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// Writes the archive into `path`, which must not exist yet (ZIP_EXCL) or is replaced.
void WriteZip(const std::vector<ZipItem>& items, const std::string& path, bool exclusive, const ZipReadProgress& progress) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | (exclusive ? ZIP_EXCL : ZIP_TRUNCATE), &err);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw BundleError("cannot create a ZIP archive in " + path + ": " + why);
    }
    std::string failure; // the file that could not be read, and why
    // Ends in a throw, so nothing after a call to it runs. The reason is copied before
    // zip_discard, because the text from zip_strerror belongs to the archive; a recorded file
    // failure is preferred to libzip's more general text.
    auto fail = [&](const std::string& what) {
        std::string reason = failure.empty() ? zip_strerror(z) : failure;
        zip_discard(z);
        if (exclusive) std::filesystem::remove(path);
        throw BundleError(what + ": " + reason);
    };
    for (const auto& item : items) {
        zip_source_t* src = nullptr;
        if (!item.file.empty()) {
            std::error_code ec;
            // A size noted by AddFile wins, so that a file whose length changed since then fails
            // in the read; otherwise the present size becomes the expected one.
            const auto size = item.fileSize ? *item.fileSize : std::filesystem::file_size(item.file, ec);
            if (ec) {
                failure = item.file + ": " + ec.message();
                fail("cannot add " + item.name);
            }
            auto* state = new FileSource{item.file, size, &progress, &failure};
            zip_error_init(&state->error);
            src = zip_source_function(z, &FileSource::Callback, state);
            if (!src) {
                zip_error_fini(&state->error);
                delete state;
                fail("cannot add " + item.name);
            }
        } else {
            void* copy = nullptr;
            if (!item.data.empty()) {
                copy = std::malloc(item.data.size());
                if (!copy) fail("out of memory for " + item.name);
                std::memcpy(copy, item.data.data(), item.data.size());
            }
            // The last argument makes libzip release the copy with free(), hence malloc above. An
            // empty item passes a null pointer with length 0 and nothing to release.
            src = zip_source_buffer(z, copy, item.data.size(), copy ? 1 : 0);
            if (!src) {
                std::free(copy);
                fail("cannot add " + item.name);
            }
        }
        zip_int64_t index = zip_file_add(z, item.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // Only a successful add hands the source over to the archive; after a failed one it is
            // still ours and must be freed before fail discards the archive.
            zip_source_free(src);
            fail("cannot add " + item.name);
        }
        // 1980-01-01 00:00:00 in DOS form, independent of the time zone.
        zip_file_set_dostime(z, index, 0, (0 << 9) | (1 << 5) | 1, 0);
        // 0100644 is a regular file with rw-r--r--; the Unix mode sits in the upper 16 bits of the
        // attributes.
        zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, 0100644u << 16);
        if (item.store) zip_set_file_compression(z, index, ZIP_CM_STORE, 0);
        else zip_set_file_compression(z, index, ZIP_CM_DEFLATE, 9);
    }
    // The data is read, compressed and written in this call, so errors of file sources surface
    // here. A failed zip_close leaves the archive open, which is why fail may still discard it.
    if (zip_close(z) != 0) fail("cannot write the ZIP archive " + path);
}

} // namespace

// Name and kind together must be unique, so a texture and a sprite may share a name. Scans all
// assets added so far.
void BundleWriter::CheckNew(const std::string& name, AssetKind kind) const {
    for (const auto& a : m_Assets)
        if (a.name == name && a.kind == kind)
            throw BundleError("bundle " + m_Path + ": " + AssetKindName(kind) + " " + name + " is added twice");
}

void BundleWriter::Add(const std::string& name, AssetKind kind, Bytes data) {
    CheckNew(name, kind);
    m_Assets.push_back({name, kind, std::move(data), {}, 0});
}

// Only the size is taken now; it fixes the length that the later read must match, so the file has
// to stay in place unchanged until the bundle is written.
void BundleWriter::AddFile(const std::string& name, AssetKind kind, const std::string& file) {
    CheckNew(name, kind);
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) throw FileError("Cannot open file '" + file + "': " + ec.message());
    m_Assets.push_back({name, kind, {}, file, size});
}

// Item 0 is reserved for the index and filled last, because the index names the entries of all
// assets. Entry names come from position and kind: a font added third becomes data/2.ttf, so asset
// names never have to be valid or distinct as ZIP names.
std::vector<ZipItem> BundleWriter::Items() const {
    json assets = json::array();
    std::vector<ZipItem> items;
    items.push_back({bundle_format::IndexEntry, {}, false});
    for (size_t i = 0; i < m_Assets.size(); ++i) {
        const Item& a = m_Assets[i];
        std::string entry = "data/" + std::to_string(i) + Extension(a.kind);
        assets.push_back({{"name", a.name}, {"kind", AssetKindName(a.kind)}, {"data", entry}});
        ZipItem item{entry, a.data, AlreadyCompressed(a.kind), a.file};
        if (!a.file.empty()) item.fileSize = a.fileSize;
        items.push_back(std::move(item));
    }
    std::string index = json{{"format", bundle_format::Version}, {"bundle", m_Path}, {"assets", assets}}.dump(1);
    items[0].data.assign(index.begin(), index.end());
    return items;
}

Bytes BundleWriter::ToBytes() const { return WriteDeterministicZip(Items()); }

void BundleWriter::WriteTo(const std::string& file, const ZipReadProgress& progress) const {
    WriteDeterministicZipFile(Items(), file, progress);
}

Bytes WriteDeterministicZip(const std::vector<ZipItem>& items) {
    // libzip writes archives to files; build in a private temporary file and read it back.
    std::random_device rd;
    std::string temp = (std::filesystem::temp_directory_path() /
                        ("velmor-zip-" + std::to_string(rd()) + "-" + std::to_string(rd()) + ".zip"))
                           .string();
    // Exclusive mode makes a clash with an existing file throw instead of overwriting it, and
    // removes the temporary file if a later step in WriteZip fails.
    WriteZip(items, temp, true, {});
    Bytes out = files::ReadBytes(temp);
    std::filesystem::remove(temp);
    return out;
}

void WriteDeterministicZipFile(const std::vector<ZipItem>& items, const std::string& path, const ZipReadProgress& progress) {
    const std::filesystem::path target(path);
    // libzip does not create directories, so the parent must exist before the archive is written.
    // A bare file name has no parent and skips this.
    if (target.has_parent_path()) files::CreateDirectories(target.parent_path().string());
    WriteZip(items, path, false, progress);
}

} // namespace velmor::platform
