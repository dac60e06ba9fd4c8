#pragma once
// What a web request URL points at. Paths are taken as written: nothing is
// percent-decoded or normalised, since the host builds them by concatenation.
#include <string>

namespace velmor::platform {

struct WebLocation {
    enum class Kind { File, PackageEntry, Http, Unsupported };
    Kind kind = Kind::Unsupported;
    std::string path;  // File: the file; PackageEntry: the ZIP package
    std::string entry; // PackageEntry: the entry inside the package, without a leading "/"
};

// "file://" + path; "jar:file://" + package + "!/" + entry; "http://" or "https://".
WebLocation ParseWebLocation(const std::string& url);

// The URL as a log line may show it: the user information of an http(s) URL (a name and a
// password before "@") becomes "***" ("http://***@host/path"). Other URLs pass unchanged.
std::string RedactUrl(const std::string& url);

} // namespace velmor::platform
