/*
 * Chains whole blocks through a Rijndael object in both directions, XORing each plain block with
 * the previous cipher block and the first one with the vector. Encryption pads a copy and works on
 * it in place. Decryption recovers the blocks first and judges the padding at the end, so a
 * failure clears the output before throwing.
 */
#include "host/diagnostics/RijndaelCbc.h"

#include <algorithm>
#include <stdexcept>

#include <string.h> // explicit_bzero

#include "host/diagnostics/CipherError.h"

namespace velmor {

std::vector<uint8_t> CbcEncryptPkcs7(const Rijndael& cipher, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> plain) {
    const size_t block = cipher.BlockSize();
    if (iv.size() != block) throw std::invalid_argument("CBC: the vector must be one block long");
    // Always 1 to block, never 0. With 32-byte blocks, 40 bytes get 24 more (64 in all), while 64
    // bytes get a full extra block (96).
    const size_t pad = block - plain.size() % block;
    std::vector<uint8_t> out(plain.size() + pad);
    std::copy(plain.begin(), plain.end(), out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(plain.size()), out.end(), static_cast<uint8_t>(pad));

    const uint8_t* chain = iv.data();
    for (size_t at = 0; at < out.size(); at += block) {
        uint8_t* b = out.data() + at;
        for (size_t i = 0; i < block; ++i) b[i] ^= chain[i];
        cipher.EncryptBlock(b, b);
        // Points into out, which must not be resized during the loop.
        chain = b;
    }
    return out;
}

std::vector<uint8_t> CbcDecryptPkcs7(const Rijndael& cipher, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> data) {
    const size_t block = cipher.BlockSize();
    if (iv.size() != block) throw std::invalid_argument("CBC: the vector must be one block long");
    if (data.empty() || data.size() % block != 0)
        throw CipherError("the cipher text is not a whole number of " + std::to_string(block) + "-byte blocks");

    std::vector<uint8_t> out(data.size());
    const uint8_t* chain = iv.data();
    // Room for the largest block Rijndael accepts.
    uint8_t plain[32];
    for (size_t at = 0; at < data.size(); at += block) {
        cipher.DecryptBlock(data.data() + at, plain);
        uint8_t* o = out.data() + at;
        for (size_t i = 0; i < block; ++i) o[i] = plain[i] ^ chain[i];
        chain = data.data() + at;
    }
    explicit_bzero(plain, sizeof plain);

    // Check every padding byte, not just the last, before giving anything back.
    const uint8_t pad = out.back();
    // The range test comes first: out holds at least one block, so a pad within range keeps the
    // loop's index inside it.
    bool ok = pad >= 1 && pad <= block;
    for (size_t i = 0; ok && i < pad; ++i) ok = out[out.size() - 1 - i] == pad;
    if (!ok) {
        std::fill(out.begin(), out.end(), 0);
        throw CipherError("the padding check failed (wrong passphrase or altered data)");
    }
    out.resize(out.size() - pad);
    return out;
}

} // namespace velmor
