#include "platform/io/Url.h"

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

} // namespace velmor::platform
