#pragma once
// MD5 digests as 32 lower-case hexadecimal digits.
#include <string>
#include <string_view>

namespace velmor {

// The digest of the bytes of `bytes` (pass UTF-8 text as it is).
std::string Md5Hex(std::string_view bytes);

// The digest of a file's bytes, read in chunks. Throws std::runtime_error naming the file and
// the system's reason when it cannot be opened or read.
std::string Md5FileHex(const std::string& path);

} // namespace velmor
