#pragma once
// Errors of the byte buffer and the socket layer. NullObjectError (wrong mode, closed buffer,
// missing argument) and ArgumentOutOfRangeError (a negative count, a string too long for its
// count) are the host's own; the end of data is this layer's.
#include <stdexcept>

#include "host/core/HostErrors.h"

namespace velmor {

// A fixed-width read (or the count in front of a string or byte array) runs past the end of
// the data.
class EndOfDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmor
