#pragma once
// Typed errors of the byte buffer and the socket layer. Each carries a message that names the
// operation, so a script that misuses a buffer sees what it did wrong.
#include <stdexcept>

namespace velmor {

// The buffer has no writer (read mode or closed) or no reader (write mode or closed), or a
// required argument is missing.
class NullObjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fixed-width read (or the count in front of a string or byte array) runs past the end of
// the data.
class EndOfDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument outside the range its encoding can carry: a negative byte count read from the
// data, or a string too long for its 16-bit count.
class ArgumentOutOfRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

} // namespace velmor
