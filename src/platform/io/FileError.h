#pragma once
// The one error for a file that cannot be read or written, for the platform and the host
// alike: its text names the file and the reason.
#include <stdexcept>

namespace velmor::platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmor::platform
