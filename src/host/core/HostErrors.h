#pragma once
// Typed errors of the host. The Lua binder turns each into a Lua error with its message.
#include <stdexcept>
#include <string>

#include "platform/engine/Object.h"
#include "platform/io/FileError.h"

namespace velmor {

// A registered object asked for under a class it does not have.
class InvalidCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written: the platform's, so one catch sees both.
using platform::FileError;

class ArgumentOutOfRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

using platform::NullObjectError;

} // namespace velmor
