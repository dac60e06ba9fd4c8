#include "platform/engine/Descriptors.h"

#include <sys/resource.h>

namespace velmor::platform {

std::string NoDescriptorLeft() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const std::string digits = std::to_string(static_cast<unsigned long long>(limit.rlim_cur));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return "no file descriptor left (limit " + grouped + ")";
}

} // namespace velmor::platform
