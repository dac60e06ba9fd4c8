#include "platform/assets/BundleWriter.h"

#include <zip.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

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

bool AlreadyCompressed(AssetKind kind) { return kind == AssetKind::Texture || kind == AssetKind::SoundClip; }

} // namespace

void BundleWriter::Add(const std::string& name, AssetKind kind, Bytes data) {
    for (const auto& a : m_Assets)
        if (a.name == name && a.kind == kind)
            throw BundleError("bundle " + m_Path + ": " + AssetKindName(kind) + " " + name + " is added twice");
    m_Assets.push_back({name, kind, std::move(data)});
}

Bytes BundleWriter::ToBytes() const {
    json assets = json::array();
    std::vector<ZipItem> items;
    items.push_back({bundle_format::IndexEntry, {}, false});
    for (size_t i = 0; i < m_Assets.size(); ++i) {
        const Item& a = m_Assets[i];
        std::string entry = "data/" + std::to_string(i) + Extension(a.kind);
        assets.push_back({{"name", a.name}, {"kind", AssetKindName(a.kind)}, {"data", entry}});
        items.push_back({entry, a.data, AlreadyCompressed(a.kind)});
    }
    std::string index = json{{"format", bundle_format::Version}, {"bundle", m_Path}, {"assets", assets}}.dump(1);
    items[0].data.assign(index.begin(), index.end());
    return WriteDeterministicZip(items);
}

Bytes WriteDeterministicZip(const std::vector<ZipItem>& items) {
    // libzip writes archives to files; build in a private temporary file and read it back.
    std::random_device rd;
    std::string temp = (std::filesystem::temp_directory_path() /
                        ("velmor-zip-" + std::to_string(rd()) + "-" + std::to_string(rd()) + ".zip"))
                           .string();
    int err = 0;
    zip_t* z = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!z) throw BundleError("cannot create a ZIP archive in " + temp);
    auto fail = [&](const std::string& what) {
        std::string reason = zip_strerror(z);
        zip_discard(z);
        std::filesystem::remove(temp);
        throw BundleError(what + ": " + reason);
    };
    for (const auto& item : items) {
        void* copy = nullptr;
        if (!item.data.empty()) {
            copy = std::malloc(item.data.size());
            if (!copy) fail("out of memory for " + item.name);
            std::memcpy(copy, item.data.data(), item.data.size());
        }
        zip_source_t* src = zip_source_buffer(z, copy, item.data.size(), copy ? 1 : 0);
        if (!src) {
            std::free(copy);
            fail("cannot add " + item.name);
        }
        zip_int64_t index = zip_file_add(z, item.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            fail("cannot add " + item.name);
        }
        // 1980-01-01 00:00:00 in DOS form, independent of the time zone.
        zip_file_set_dostime(z, index, 0, (0 << 9) | (1 << 5) | 1, 0);
        zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, 0100644u << 16);
        if (item.store) zip_set_file_compression(z, index, ZIP_CM_STORE, 0);
        else zip_set_file_compression(z, index, ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(z) != 0) fail("cannot write the ZIP archive");
    Bytes out = files::ReadBytes(temp);
    std::filesystem::remove(temp);
    return out;
}

} // namespace velmor::platform
