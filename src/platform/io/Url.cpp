/*
 * Sorts request URLs by their prefix and hides credentials in URLs meant for logs. Both functions
 * are plain text work and touch neither disk nor network.
 */
#include "platform/io/Url.h"

#include <algorithm>

namespace velmor::platform {

WebLocation ParseWebLocation(const std::string& url) {
    WebLocation loc;
    if (url.starts_with("jar:file://")) {
        std::string rest = url.substr(11);
        size_t bang = rest.find("!/");
        if (bang == std::string::npos) return loc;
        loc.kind = WebLocation::Kind::PackageEntry;
        loc.path = rest.substr(0, bang);
        loc.entry = rest.substr(bang + 2);
        while (!loc.entry.empty() && loc.entry.front() == '/') loc.entry.erase(0, 1);
    } else if (url.starts_with("file://")) {
        // "file:///a/b" and "file:////a/b" (a search folder joined to an absolute path)
        // both name /a/b; POSIX treats the doubled slash like one.
        loc.kind = WebLocation::Kind::File;
        loc.path = url.substr(7);
    } else if (url.starts_with("http://") || url.starts_with("https://")) {
        loc.kind = WebLocation::Kind::Http;
    }
    return loc;
}

std::string RedactUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t authority = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", authority), url.size());
    const size_t at = url.rfind('@', end - 1);
    if (at == std::string::npos || at < authority || end == authority) return url;
    return url.substr(0, authority) + "***" + url.substr(at);
}

} // namespace velmor::platform
