#pragma once
// Cipher block chaining over a Rijndael key schedule, with PKCS#7 padding to whole blocks.
#include <cstdint>
#include <span>
#include <vector>

#include "host/diagnostics/Rijndael.h"

namespace velmor {

// Pads `plain` with 1 to BlockSize() bytes of PKCS#7 padding and encrypts it under `iv`
// (BlockSize() bytes, else std::invalid_argument). The result is never empty.
std::vector<uint8_t> CbcEncryptPkcs7(const Rijndael& cipher, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> plain);

// Decrypts and strips the padding. Throws CipherError when `data` is empty or not a whole
// number of blocks, or when the padding is malformed (a wrong key or altered data); nothing
// of the plain text is returned in that case.
std::vector<uint8_t> CbcDecryptPkcs7(const Rijndael& cipher, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> data);

} // namespace velmor
