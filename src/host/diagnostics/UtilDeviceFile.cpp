// Util: the per-device JSON file, persistent data folder + "/AppData_" + device id + ".json",
// stored as UTF-8 with a byte-order mark. The host does not parse the content.
#include "host/core/AppContext.h"
#include "host/core/Util.h"
#include "platform/io/Files.h"

namespace velmor {
namespace {

const std::string kByteOrderMark = "\xEF\xBB\xBF";

// The device id comes from the scripts: it names a file and may not name a folder.
std::string DeviceFilePath(const std::string& deviceid) {
    if (deviceid.find_first_of(std::string("/\\\0", 3)) != std::string::npos || deviceid == "." || deviceid == "..")
        throw std::invalid_argument("device id \"" + deviceid + "\" is not a plain name");
    return AppContext::Current().GetEngine().Profile().persistentDataFolder + "/AppData_" + deviceid + ".json";
}

} // namespace

std::optional<std::string> Util::readJson(const std::string& deviceid) {
    const std::string path = DeviceFilePath(deviceid);
    if (!platform::files::Exists(path)) return std::nullopt;
    return platform::files::ReadText(path);
}

// Written through platform/io's temporary file, so a failure never leaves half a file and
// nothing planted beside it is written through.
void Util::writeJson(const std::string& str, const std::string& deviceid) {
    platform::files::WriteText(DeviceFilePath(deviceid), kByteOrderMark + str);
}

} // namespace velmor
