#pragma once
// Reading one entry of a ZIP archive whole, without trusting what the archive declares:
// the buffer grows with the bytes that really arrive (a header declaring 2 GiB allocates
// nothing up front), an entry past `maxBytes` is refused before it is read, and the
// entry's CRC is checked (libzip compares it only when a read reaches the entry's end,
// so the reader always asks for one byte more than declared).
#include <cstdint>
#include <stdexcept>
#include <string>

#include <zip.h>

#include "platform/io/Files.h"

namespace velmor::platform {

class ZipEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest entry an archive may hand us whole (bundles and packages); bigger entries
// are refused with a clear error instead of exhausting memory.
inline constexpr uint64_t kDefaultMaxZipEntryBytes = 512ull << 20;

// Throws ZipEntryError with the reason (too large, truncated, CRC mismatch, libzip's text).
Bytes ReadZipEntry(zip_t* archive, zip_uint64_t index, uint64_t maxBytes = kDefaultMaxZipEntryBytes);

} // namespace velmor::platform
