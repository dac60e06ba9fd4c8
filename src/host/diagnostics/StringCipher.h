#pragma once
// The password-based string cipher: Rijndael with a 32-byte block and a 32-byte key in CBC mode
// with PKCS#7 padding. The key comes from PBKDF2-HMAC-SHA1 (1000 iterations) over the
// passphrase and a fresh 32-byte salt; the vector is fresh too. The cipher text is
//   Base64( salt[32] | vector[32] | ciphertext[32 * k], k >= 1 )
// so the empty text gives 96 bytes, 128 Base64 characters.
#include <string>
#include <string_view>

namespace velmor {

inline constexpr int kStringCipherKeyBits = 256;       // block and key size, in bits
inline constexpr int kStringCipherIterations = 1000;   // PBKDF2 rounds
inline constexpr size_t kStringCipherSaltBytes = 32;
inline constexpr size_t kStringCipherBlockBytes = kStringCipherKeyBits / 8;

// Encrypts the bytes of `plainText` (UTF-8) under `passphrase`. Two calls with the same input
// give different texts of equal length. Throws std::runtime_error if the system's random
// generator fails.
std::string EncryptString(std::string_view plainText, std::string_view passphrase);

// Reverses EncryptString. Throws CipherError, and returns nothing, when `cipherText` is not
// Base64, decodes to fewer than 96 bytes or to a ciphertext that is not a whole number of
// blocks, or fails the padding check (a wrong passphrase or altered data).
std::string DecryptString(std::string_view cipherText, std::string_view passphrase);

} // namespace velmor
