#include "platform/io/ZipEntry.h"

#include <algorithm>
#include <memory>

namespace velmor::platform {

namespace {
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
constexpr size_t kChunk = 64 * 1024;
} // namespace

Bytes ReadZipEntry(zip_t* archive, zip_uint64_t index, uint64_t maxBytes) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw ZipEntryError(zip_strerror(archive));
    if (st.size > maxBytes)
        throw ZipEntryError("entry declares " + std::to_string(st.size) + " bytes, more than the limit of " +
                            std::to_string(maxBytes));
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) throw ZipEntryError(zip_strerror(archive));

    Bytes out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(st.size, kChunk)));
    // One byte past the declared size: reaching the end is what makes libzip check the CRC,
    // and a byte that arrives there means the entry is longer than it says.
    const uint64_t wanted = st.size + 1;
    while (out.size() < wanted) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(kChunk, wanted - out.size()));
        const size_t at = out.size();
        out.resize(at + step);
        const zip_int64_t got = zip_fread(file.get(), out.data() + at, step);
        if (got < 0) throw ZipEntryError(zip_file_strerror(file.get()));
        out.resize(at + static_cast<size_t>(got));
        if (got == 0) break;
    }
    if (out.size() > st.size) throw ZipEntryError("entry holds more data than it declares");
    if (out.size() < st.size) throw ZipEntryError("entry is truncated");
    return out;
}

} // namespace velmor::platform
