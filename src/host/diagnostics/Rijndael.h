#pragma once
// The Rijndael block cipher with any of its block sizes (16, 24 or 32 bytes) and key sizes
// (16, 24 or 32 bytes). AES is the 16-byte-block member of the family; the string cipher uses
// the 32-byte block, which no system library offers, hence this implementation.
//
// The 32-byte block runs on the processor's AES instructions where it has them (x86-64 with
// AES-NI); everything else is table-driven (the usual four round tables per direction, built
// at compile time, each round one lookup per state byte). Table lookups
// depend on secret data, so this is not hardened against cache-timing observers on the same
// machine; it protects data at rest on the device.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor {

class Rijndael {
public:
    // Expands `key` (16, 24 or 32 bytes) for blocks of `blockBytes` (16, 24 or 32).
    // Throws std::invalid_argument for any other size.
    Rijndael(std::span<const uint8_t> key, size_t blockBytes);
    ~Rijndael(); // wipes the key schedule
    Rijndael(const Rijndael&) = default;
    Rijndael& operator=(const Rijndael&) = default;

    size_t BlockSize() const { return static_cast<size_t>(m_Nb) * 4; }
    int Rounds() const { return m_Nr; }

    // One block each; `in` and `out` hold BlockSize() bytes and may be the same buffer.
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;

    // Cipher block chaining over `blocks` whole blocks under `iv` (BlockSize() bytes); no
    // padding. Encryption works in place; `in` and `out` of decryption may be the same buffer.
    void CbcEncrypt(const uint8_t* iv, uint8_t* data, std::size_t blocks) const;
    void CbcDecrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, std::size_t blocks) const;

    // Whether the 32-byte block may use the processor's AES instructions (default: yes, where
    // present). Both paths give the same bytes; tests turn them off to check the tables.
    static void AllowAesInstructions(bool allowed);

private:
    static constexpr int kMaxRoundKeyWords = 8 * 15; // Nb 8, 14 rounds

    int m_Nb; // block length in 32-bit columns
    int m_Nk; // key length in 32-bit words
    int m_Nr; // number of rounds
    std::array<uint32_t, kMaxRoundKeyWords> m_EncryptKeys{};
    std::array<uint32_t, kMaxRoundKeyWords> m_DecryptKeys{}; // equivalent inverse cipher order
};

} // namespace velmor
