// Util: the per-device JSON file, persistent data folder + "/AppData_" + device id + ".json",
// stored as UTF-8 with a byte-order mark. The host does not parse the content.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/AppContext.h"
#include "host/core/Util.h"

namespace velmor {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The device id comes from the scripts: it names a file and may not name a folder.
std::string DeviceFilePath(const std::string& deviceid) {
    if (deviceid.find_first_of(std::string("/\\\0", 3)) != std::string::npos || deviceid == "." || deviceid == "..")
        throw std::invalid_argument("device id \"" + deviceid + "\" is not a plain name");
    return AppContext::Current().GetEngine().Profile().persistentDataFolder + "/AppData_" + deviceid + ".json";
}

} // namespace

std::optional<std::string> Util::readJson(const std::string& deviceid) {
    const std::string path = DeviceFilePath(deviceid);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("cannot open " + path + ": " + std::strerror(errno));
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw FileError("cannot read " + path + ": " + std::strerror(errno));
    if (text.starts_with(kByteOrderMark)) text.erase(0, 3);
    return text;
}

void Util::writeJson(const std::string& str, const std::string& deviceid) {
    const std::string path = DeviceFilePath(deviceid);
    // Written beside the file and renamed over it, so a failure never leaves half a file.
    const std::string temporary = path + ".tmp";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw FileError("cannot create " + temporary + ": " + std::strerror(errno));
        out.write(kByteOrderMark, 3);
        out.write(str.data(), std::streamsize(str.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            throw FileError("cannot write " + temporary + ": " + std::strerror(errno));
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        const std::string reason = ec.message();
        std::filesystem::remove(temporary, ec);
        throw FileError("cannot replace " + path + ": " + reason);
    }
}

} // namespace velmor
