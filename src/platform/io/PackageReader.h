#pragma once
// Reads entries inside ZIP packages (an installed Android package, a log archive).
// Opened packages stay open between reads and are reopened when the file changes,
// so reading many entries does not parse the central directory each time.
// Main thread only.
#include <cstdint>
#include <map>
#include <string>

#include "platform/io/Files.h"

struct zip;

namespace velmor::platform {

class PackageReader {
public:
    PackageReader() = default;
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // The bytes of `entry` in the package at `packagePath`. Throws FileError naming the
    // package (and the entry) when the package cannot be opened or lacks the entry.
    Bytes Read(const std::string& packagePath, const std::string& entry);
    bool Contains(const std::string& packagePath, const std::string& entry);

    // Closes every open package.
    void CloseAll();

private:
    struct Open {
        zip* archive = nullptr;
        int64_t mtime = 0;
        uintmax_t size = 0;
    };
    zip* Archive(const std::string& packagePath);

    std::map<std::string, Open> m_Open;
};

} // namespace velmor::platform
