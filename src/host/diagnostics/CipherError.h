#pragma once
// The error raised by the string cipher and its building blocks for input they cannot accept
// (cipher text that is not Base64, truncated, or fails the padding check).
#include <stdexcept>

namespace velmor {

class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmor
