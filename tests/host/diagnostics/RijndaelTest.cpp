// The block cipher against published AES vectors (the 16-byte member of the family) and
// against libmcrypt's Rijndael for every block and key size, in ECB and CBC.
#include <gtest/gtest.h>

#include <random>

#include "Hex.h"
#include "Mcrypt.h"
#include "host/diagnostics/CipherError.h"
#include "host/diagnostics/Rijndael.h"
#include "host/diagnostics/RijndaelCbc.h"

namespace velmor {
namespace {

using test::FromHex;
using test::ToHex;

// Checks Rijndael block by block, then chained, then with padding, against fixed vectors and
// libmcrypt. Random keys, IVs and texts come from generators with fixed seeds, so a failing case
// comes back on the next run. Tests built on RijndaelPaths run twice, with AES instructions
// allowed and with them turned off, through a switch shared by the whole process. Most tests also
// decrypt their own output, so an error in either direction shows.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

TEST(Rijndael, MatchesPublishedAesVectors) {
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        // The second argument is the block size in bytes, while the key size follows from the
        // length of the key: 16, 24 or 32 bytes here.
        Rijndael cipher(FromHex(c.key), 16);
        auto plain = FromHex(c.plain);
        std::vector<uint8_t> out(16), back(16);
        cipher.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(ToHex(out), c.cipher) << c.key;
        cipher.DecryptBlock(out.data(), back.data());
        EXPECT_EQ(ToHex(back), c.plain) << c.key;
    }
}

// Gladman's vector set for the whole family: one plain text and one key, cut to each size.
TEST(Rijndael, MatchesPublishedVectorsAcrossBlockSizes) {
    const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe");
    const auto plain = FromHex("3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8");
    struct Case { size_t block, keyBytes; const char* cipher; };
    const Case cases[] = {
        {16, 24, "f9fb29aefc384a250340d833b87ebc00"},
        {16, 32, "1a6e6c2c662e7da6501ffb62bc9e93f3"},
        {32, 16, "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19"},
    };
    for (const Case& c : cases) {
        // The span limits the key to its first keyBytes bytes. The plain text needs no cut, as
        // EncryptBlock reads one block from the pointer: 16 or 32 of the 32 bytes.
        Rijndael cipher(std::span<const uint8_t>(key.data(), c.keyBytes), c.block);
        std::vector<uint8_t> out(c.block), back(c.block);
        cipher.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(ToHex(out), c.cipher) << c.block << "/" << c.keyBytes;
        cipher.DecryptBlock(out.data(), back.data());
        EXPECT_EQ(ToHex(back), ToHex(plain.data(), c.block));
    }
}

// Both ways of running the 32-byte block (the processor's AES instructions, where present,
// and the tables) must give mcrypt's bytes.
class RijndaelPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { Rijndael::AllowAesInstructions(GetParam()); }
    // The switch is static and outlives the test, so it is put back to true; otherwise later tests
    // would keep running on the tables.
    void TearDown() override { Rijndael::AllowAesInstructions(true); }
};
INSTANTIATE_TEST_SUITE_P(, RijndaelPaths, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& path) { return path.param ? "AesInstructions" : "Tables"; });

TEST_P(RijndaelPaths, EveryBlockAndKeySizeMatchesMcryptEcb) {
    std::mt19937 rng(7);
    for (int blockBits : {128, 192, 256}) {
        for (size_t keyBytes : {16u, 24u, 32u}) {
            for (int trial = 0; trial < 20; ++trial) {
                auto key = RandomBytes(rng, keyBytes);
                // Three blocks are encrypted one at a time. ECB has no link between blocks, so
                // joining the results must equal one mcrypt call over the whole text.
                auto plain = RandomBytes(rng, size_t(blockBits / 8) * 3);
                Rijndael cipher(key, size_t(blockBits / 8));
                std::vector<uint8_t> ours(plain.size());
                for (size_t at = 0; at < plain.size(); at += cipher.BlockSize())
                    cipher.EncryptBlock(plain.data() + at, ours.data() + at);
                // The empty IV makes the helper pass a block of zeros, which ECB does not use.
                ASSERT_EQ(ToHex(ours), ToHex(test::McryptRijndael(blockBits, "ecb", true, key, {}, plain)))
                    << "block " << blockBits << " key " << keyBytes * 8;
                std::vector<uint8_t> back(plain.size());
                for (size_t at = 0; at < plain.size(); at += cipher.BlockSize())
                    cipher.DecryptBlock(ours.data() + at, back.data() + at);
                ASSERT_EQ(back, plain);
            }
        }
    }
}

TEST(Rijndael, EncryptsInPlace) {
    const auto key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    Rijndael cipher(key, 32);
    // Declarators are initialized from left to right, so copy takes the filled block and can serve
    // as the untouched original.
    std::vector<uint8_t> block(32, 0x5a), copy = block, separate(32);
    cipher.EncryptBlock(copy.data(), separate.data());
    // Input and output are the same buffer. A cipher that wrote output before it had read the
    // whole block would differ from the result in separate.
    cipher.EncryptBlock(block.data(), block.data());
    EXPECT_EQ(block, separate);
    cipher.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, copy);
}

TEST(Rijndael, RejectsOtherSizes) {
    std::vector<uint8_t> key(32);
    // Each line has one wrong size: first a 20-byte key with a good block, then a 20-byte block
    // with a good key.
    EXPECT_THROW(Rijndael(std::span(key).first(20), 32), std::invalid_argument);
    EXPECT_THROW(Rijndael(key, 20), std::invalid_argument);
}

// Chaining over many blocks, for every block and key size: mcrypt's "cbc", and back again
// with the cipher text decrypted in place.
TEST_P(RijndaelPaths, EveryBlockAndKeySizeMatchesMcryptCbc) {
    std::mt19937 rng(5);
    for (int blockBits : {128, 192, 256}) {
        for (size_t keyBytes : {16u, 24u, 32u}) {
            const size_t block = size_t(blockBits / 8);
            auto key = RandomBytes(rng, keyBytes), iv = RandomBytes(rng, block);
            // 37 is odd, so code that handles blocks in groups of two, four or eight is left with
            // a remainder and must chain across it correctly.
            const auto plain = RandomBytes(rng, block * 37);
            Rijndael cipher(key, block);
            auto data = plain;
            cipher.CbcEncrypt(iv.data(), data.data(), data.size() / block);
            ASSERT_EQ(ToHex(data), ToHex(test::McryptRijndael(blockBits, "cbc", true, key, iv, plain)))
                << "block " << blockBits << " key " << keyBytes * 8;
            // Each plain block needs the cipher block before it, and decrypting in place
            // overwrites that one. The cipher therefore has to keep it aside, or the text goes
            // wrong from the second block on.
            cipher.CbcDecrypt(iv.data(), data.data(), data.data(), data.size() / block);
            ASSERT_EQ(data, plain) << "block " << blockBits << " key " << keyBytes * 8;
        }
    }
}

// CBC with PKCS#7: the padding is ours, the chaining must equal mcrypt's "cbc" over the padded text.
TEST_P(RijndaelPaths, CbcWithPaddingMatchesMcryptForEveryPaddingLength) {
    std::mt19937 rng(11);
    for (size_t length : {0u, 1u, 31u, 32u, 33u, 64u, 100u, 1000u}) {
        auto key = RandomBytes(rng, 32), iv = RandomBytes(rng, 32), plain = RandomBytes(rng, length);
        Rijndael cipher(key, 32);
        auto ours = CbcEncryptPkcs7(cipher, iv, plain);
        // Padding is added even when the text ends on a block boundary: length 0 or 32 gets 32
        // bytes, 31 gets 1, 33 gets 31 and 100 gets 28.
        const size_t pad = 32 - length % 32;
        ASSERT_EQ(ours.size(), length + pad);
        auto padded = plain;
        // PKCS#7 fills the padding with its own length, so 28 added bytes each hold 28.
        padded.insert(padded.end(), pad, uint8_t(pad));
        EXPECT_EQ(ToHex(ours), ToHex(test::McryptRijndael(256, "cbc", true, key, iv, padded))) << length;
        EXPECT_EQ(CbcDecryptPkcs7(cipher, iv, ours), plain) << length;
    }
}

TEST(RijndaelCbc, RejectsBadLengthsAndPadding) {
    const std::vector<uint8_t> key(32, 1), iv(32, 2);
    Rijndael cipher(key, 32);
    // Build final blocks with chosen (bad) padding bytes by encrypting raw blocks.
    auto sealRaw = [&](std::vector<uint8_t> lastBlock) {
        auto padded = CbcEncryptPkcs7(cipher, iv, lastBlock); // lastBlock + one full padding block
        // In CBC the first block decrypts from itself and the IV alone, so it survives the cut. It
        // is now the last block, and its own final bytes are read as padding.
        padded.resize(32);                                    // keep only the chosen block
        return padded;
    };
    std::vector<uint8_t> zeroPad(32, 'a');
    zeroPad[31] = 0;
    // Every byte says 33, one more than a 32-byte block can hold. Removing that many would reach
    // past the start of the data.
    std::vector<uint8_t> tooLong(32, 33);
    std::vector<uint8_t> inconsistent(32, 'a');
    // The last byte claims three padding bytes, but the third from the end holds 2. Looking at the
    // last byte alone would not notice this.
    inconsistent[31] = 3, inconsistent[30] = 3, inconsistent[29] = 2;

    struct Case { const char* name; std::vector<uint8_t> data; };
    const Case cases[] = {
        {"empty", {}},
        {"partial block", std::vector<uint8_t>(33)},
        {"pad byte 0", sealRaw(zeroPad)},
        {"pad byte past the block", sealRaw(tooLong)},
        {"pad bytes disagree", sealRaw(inconsistent)},
    };
    // The first two cases fail on length: no block at all, and 33 bytes, which is one block and a
    // byte. The other three are whole blocks and fail on the padding found after decryption.
    for (const Case& c : cases) EXPECT_THROW(CbcDecryptPkcs7(cipher, iv, c.data), CipherError) << c.name;
}

} // namespace
} // namespace velmor
