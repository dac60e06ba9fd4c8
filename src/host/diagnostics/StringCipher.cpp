/*
 * Encrypts text under a passphrase into one self-contained Base64 string, and reverses it. Each
 * encryption draws a new salt and vector, so the same text gives different output each time. Both
 * travel in front of the body, which lets decryption derive the same key from the passphrase
 * alone.
 */
#include "host/diagnostics/StringCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/diagnostics/Base64.h"
#include "host/diagnostics/CipherError.h"
#include "host/diagnostics/Rijndael.h"
#include "host/diagnostics/RijndaelCbc.h"

namespace velmor {
namespace {

using Bytes32 = std::array<uint8_t, 32>;
// Bytes32 serves for both salt and vector, and the error texts below spell out 96 and 32, so these
// sizes cannot change on their own.
static_assert(kStringCipherSaltBytes == 32 && kStringCipherBlockBytes == 32);

// Wipes the derived key when it goes out of scope, whichever way that happens.
struct DerivedKey {
    Bytes32 bytes{};
    ~DerivedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

Bytes32 RandomEntropy() {
    Bytes32 out;
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        throw std::runtime_error("the system's random generator failed");
    return out;
}

// Fills the caller's object rather than returning the key, so no extra copy escapes the wiping
// destructor. Salt, iteration count and hash all shape the key: changing any of them makes
// existing cipher texts undecryptable.
void DeriveKey(std::string_view passphrase, std::span<const uint8_t> salt, DerivedKey& key) {
    if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                          static_cast<int>(salt.size()), kStringCipherIterations, EVP_sha1(),
                          static_cast<int>(key.bytes.size()), key.bytes.data()) != 1)
        throw std::runtime_error("key derivation failed");
}

std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

} // namespace

std::string EncryptString(std::string_view plainText, std::string_view passphrase) {
    const Bytes32 salt = RandomEntropy();
    const Bytes32 iv = RandomEntropy();
    DerivedKey key;
    DeriveKey(passphrase, salt, key);
    const Rijndael cipher(key.bytes, kStringCipherBlockBytes);
    const std::vector<uint8_t> body = CbcEncryptPkcs7(cipher, iv, AsBytes(plainText));

    // Layout that DecryptString relies on: salt in bytes 0-31, vector in 32-63, body from 64.
    std::vector<uint8_t> whole;
    whole.reserve(salt.size() + iv.size() + body.size());
    whole.insert(whole.end(), salt.begin(), salt.end());
    whole.insert(whole.end(), iv.begin(), iv.end());
    whole.insert(whole.end(), body.begin(), body.end());
    return Base64Encode(whole);
}

std::string DecryptString(std::string_view cipherText, std::string_view passphrase) {
    const std::optional<std::vector<uint8_t>> whole = Base64Decode(cipherText);
    if (!whole) throw CipherError("decryptStr: the cipher text is not Base64");
    constexpr size_t kHeader = kStringCipherSaltBytes + kStringCipherBlockBytes;
    // Padding makes even an empty text one block long, so the minimum is 32 + 32 + 32 = 96.
    // Passing this test also keeps the unsigned subtraction below from wrapping.
    if (whole->size() < kHeader + kStringCipherBlockBytes)
        throw CipherError("decryptStr: the cipher text is too short (" + std::to_string(whole->size()) +
                          " bytes, at least 96 needed)");
    if ((whole->size() - kHeader) % kStringCipherBlockBytes != 0)
        throw CipherError("decryptStr: the cipher text is not a whole number of 32-byte blocks");

    // A view into whole, which has to outlive it.
    const std::span<const uint8_t> all(*whole);
    DerivedKey key;
    DeriveKey(passphrase, all.subspan(0, kStringCipherSaltBytes), key);
    const Rijndael cipher(key.bytes, kStringCipherBlockBytes);
    std::vector<uint8_t> plain;
    try {
        plain = CbcDecryptPkcs7(cipher, all.subspan(kStringCipherSaltBytes, kStringCipherBlockBytes),
                                all.subspan(kHeader));
    } catch (const CipherError& e) {
        // Keeps the exception type and only adds the prefix the other errors here carry.
        throw CipherError(std::string("decryptStr: ") + e.what());
    }
    std::string text(plain.begin(), plain.end());
    // Clears the working copy; the returned string is the caller's to look after.
    OPENSSL_cleanse(plain.data(), plain.size());
    return text;
}

} // namespace velmor
