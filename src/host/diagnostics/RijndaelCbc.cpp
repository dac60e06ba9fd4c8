/*
 * Both functions work on whole blocks: one pads a copy of the input and encrypts it in place, the
 * other decrypts into a new buffer and strips the padding once verified. The vector is not part of
 * either buffer, so the caller must keep it for decryption.
 */
#include "host/diagnostics/RijndaelCbc.h"

#include <algorithm>
#include <stdexcept>

#include "host/diagnostics/CipherError.h"

namespace velmor {

std::vector<uint8_t> CbcEncryptPkcs7(const Rijndael& cipher, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> plain) {
    const size_t block = cipher.BlockSize();
    if (iv.size() != block) throw std::invalid_argument("CBC: the vector must be one block long");
    // With 32-byte blocks, 40 bytes get 24 of padding; 32 bytes get a full extra block, so the
    // last byte is always padding.
    const size_t pad = block - plain.size() % block;
    std::vector<uint8_t> out;
    out.reserve(plain.size() + pad);
    out.assign(plain.begin(), plain.end());
    out.resize(plain.size() + pad, static_cast<uint8_t>(pad));

    cipher.CbcEncrypt(iv.data(), out.data(), out.size() / block);
    return out;
}

std::vector<uint8_t> CbcDecryptPkcs7(const Rijndael& cipher, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> data) {
    const size_t block = cipher.BlockSize();
    if (iv.size() != block) throw std::invalid_argument("CBC: the vector must be one block long");
    if (data.empty() || data.size() % block != 0)
        throw CipherError("the cipher text is not a whole number of " + std::to_string(block) + "-byte blocks");

    std::vector<uint8_t> out(data.size());
    cipher.CbcDecrypt(iv.data(), data.data(), out.data(), data.size() / block);

    // Check every padding byte, not just the last, before giving anything back.
    const uint8_t pad = out.back();
    // The upper bound keeps the loop inside the buffer, which holds at least one block.
    bool ok = pad >= 1 && pad <= block;
    for (size_t i = 0; ok && i < pad; ++i) ok = out[out.size() - 1 - i] == pad;
    if (!ok) {
        std::fill(out.begin(), out.end(), 0);
        throw CipherError("the padding check failed (wrong passphrase or altered data)");
    }
    // A block of pure padding leaves an empty result.
    out.resize(out.size() - pad);
    return out;
}

} // namespace velmor
