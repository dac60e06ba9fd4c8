// Util: network and device facts, from the platform profile.
#include <chrono>
#include <cmath>
#include <ctime>

#include "host/core/AppContext.h"
#include "host/core/Util.h"

namespace velmor {
namespace {

const platform::DeviceFacts& Device() { return AppContext::Current().GetEngine().Profile().device; }

// The local time zone's offset from UTC at `t`, in seconds.
long UtcOffset(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

} // namespace

bool Util::NetAvailable() { return Device().reachability != platform::NetworkReachability::NotReachable; }

bool Util::IsWifi() { return Device().reachability == platform::NetworkReachability::ViaLocalAreaNetwork; }

std::string Util::GetAppVersion() { return Device().appVersion; }

std::string Util::GetUUIDInIOS() { return ""; }

std::string Util::GetUniqueID() { return Device().uniqueId; }

std::string Util::GetPlatformName() { return "Android"; }

// A screen that reports no density has no size in inches: 0 rather than an infinity.
float Util::GetInch() {
    const platform::DeviceFacts& d = Device();
    if (d.dpi <= 0) return 0.0f;
    const double w = d.screenWidth, h = d.screenHeight;
    return float(std::sqrt(w * w + h * h) / d.dpi);
}

// Local now, less the tick count since start, less the local form of the epoch: on a
// fixed-offset zone this is the UTC moment of switching on; across a daylight-saving change
// it is off by the change, as the platform's own computation is.
double Util::GetPowerOnTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const double utcNow = duration<double>(now.time_since_epoch()).count();
    const double localNow = utcNow + double(UtcOffset(system_clock::to_time_t(now)));
    const double localEpoch = double(UtcOffset(0));
    return localNow - double(Device().tickCount) / 1000.0 - localEpoch;
}

std::string Util::SystemLanguage() { return Device().language; }

} // namespace velmor
