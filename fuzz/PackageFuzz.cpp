// Fuzz entry point for installed packages: the ZIP reader of Android packages, reading every
// entry it lists (sizes, CRCs, compression methods all come from the input). The input is
// written to a file, as packages are read from files. Any outcome but a typed error or
// success is a finding.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/io/PackageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    static const std::string path = "/tmp/velmor-fuzz-package-" + std::to_string(getpid()) + ".apk";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    PackageReader reader; // a fresh reader: the file changed
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) return 0;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n && i < 64; ++i) {
        const char* name = zip_get_name(z, zip_uint64_t(i), 0);
        if (!name) continue;
        try {
            reader.Read(path, name);
        } catch (const std::exception&) {
        }
    }
    zip_discard(z);
    return 0;
}
