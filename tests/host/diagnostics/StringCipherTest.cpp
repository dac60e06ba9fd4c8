// The string cipher's format, checked independently: decode, derive the key with OpenSSL's
// PBKDF2, decrypt with libmcrypt, strip PKCS#7 by hand.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "Hex.h"
#include "Mcrypt.h"
#include "host/diagnostics/Base64.h"
#include "host/diagnostics/CipherError.h"
#include "host/diagnostics/Rijndael.h"
#include "host/diagnostics/RijndaelCbc.h"
#include "host/diagnostics/StringCipher.h"

namespace velmor {
namespace {

const std::string kPass = "test-passphrase";

// The salt pointer must have 32 readable bytes behind it. The salt size, the 1000 rounds, SHA-1
// and the 32-byte key are all part of the format, so changing one here or in the cipher alone
// breaks the comparison.
std::vector<uint8_t> Pbkdf2(const std::string& pass, const uint8_t* salt) {
    std::vector<uint8_t> key(32);
    PKCS5_PBKDF2_HMAC(pass.data(), int(pass.size()), salt, 32, 1000, EVP_sha1(), 32, key.data());
    return key;
}

std::string IndependentDecrypt(const std::string& cipherText, const std::string& pass) {
    auto whole = Base64Decode(cipherText).value();
    // The decoded bytes are 32 of salt, 32 of initialization vector and then the encrypted blocks.
    // The salt is read straight from the front of the buffer.
    std::vector<uint8_t> iv(whole.begin() + 32, whole.begin() + 64), body(whole.begin() + 64, whole.end());
    auto plain = test::McryptRijndael(256, "cbc", false, Pbkdf2(pass, whole.data()), iv, body);
    const uint8_t pad = plain.back();
    // EXPECT records a bad value but does not stop, so the line below still runs with it.
    EXPECT_TRUE(pad >= 1 && pad <= 32);
    return std::string(plain.begin(), plain.end() - pad);
}

// A cipher text with chosen salt and vector and an arbitrary (possibly badly padded) body.
std::string SealRaw(const std::vector<uint8_t>& body, const std::string& pass) {
    // Fixed values make the sealed text the same on every run, so the cases built from it cannot
    // pass or fail by chance.
    std::vector<uint8_t> salt(32, 0x11), iv(32, 0x22);
    auto enc = test::McryptRijndael(256, "cbc", true, Pbkdf2(pass, salt.data()), iv, body);
    std::vector<uint8_t> whole = salt;
    whole.insert(whole.end(), iv.begin(), iv.end());
    whole.insert(whole.end(), enc.begin(), enc.end());
    return Base64Encode(whole);
}

TEST(StringCipher, RoundTripsAndMatchesAnIndependentDecryption) {
    const std::string texts[] = {
        "",
        "hello, world",
        "exactly thirty-two bytes long!!!",
        "h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC",                   // Latin-1 and CJK
        "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E outside the BMP",      // U+1F600, U+1D11E
        std::string(1000, 'x'),
    };
    for (const std::string& t : texts) {
        const std::string c = EncryptString(t, kPass);
        // The header takes 64 bytes and padding adds at least one byte, so 32 characters fill two
        // blocks: 64 + 64 = 128 bytes. Base64 turns every started group of three into four
        // characters, here 43 groups and 172 characters.
        const size_t bytes = 64 + (t.size() / 32 + 1) * 32;
        EXPECT_EQ(c.size(), 4 * ((bytes + 2) / 3)) << t;
        EXPECT_EQ(DecryptString(c, kPass), t);
        EXPECT_EQ(IndependentDecrypt(c, kPass), t);
    }
}

TEST(StringCipher, EmptyTextIsOnePaddingBlockOf128Characters) {
    const std::string c = EncryptString("", kPass);
    EXPECT_EQ(c.size(), 128u);
    // These are 32 bytes of salt, 32 of vector and one block made up entirely of padding.
    EXPECT_EQ(Base64Decode(c)->size(), 96u);
}

TEST(StringCipher, FreshSaltAndVectorEveryCall) {
    const std::string a = EncryptString("same text", kPass), b = EncryptString("same text", kPass);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), b.size());
    auto da = *Base64Decode(a), db = *Base64Decode(b);
    // Salt and vector are compared separately, because a fresh value in either one alone would
    // already make the two texts differ.
    EXPECT_FALSE(std::equal(da.begin(), da.begin() + 32, db.begin())) << "salt repeated";
    EXPECT_FALSE(std::equal(da.begin() + 32, da.begin() + 64, db.begin() + 32)) << "vector repeated";
}

TEST(StringCipher, DecryptsTextSealedElsewhere) {
    std::vector<uint8_t> body(32, 27);
    const char msg[] = "sealed by mcrypt";
    // Copies the 16 letters without the terminating zero. The other 16 bytes then each hold 16,
    // the correct padding for half a block.
    std::copy(msg, msg + 16, body.begin());
    std::fill(body.begin() + 16, body.end(), 16);
    EXPECT_EQ(DecryptString(SealRaw(body, kPass), kPass), "sealed by mcrypt");
}

TEST(StringCipher, RejectsMalformedCipherTextWithoutPartialText) {
    // Two blocks are used so that the first decrypts to ordinary text and only the last one is
    // wrong. Returning that first block would be the partial text this test rules out.
    std::vector<uint8_t> badPadding(64, 'a');
    badPadding[63] = 0;
    std::vector<uint8_t> goodThenBad(64, 'a');
    goodThenBad[63] = 5, goodThenBad[62] = 4; // first block fine, padding inconsistent

    struct Case { const char* name; std::string text; const char* message; };
    // The messages show which check stopped the input. The shortest valid text is 96 bytes, so 95
    // is too short. 100 bytes pass that check but leave 36 after the header, which is not a
    // multiple of 32. The last body is valid padding under its own passphrase, so only the key is
    // wrong.
    const Case cases[] = {
        {"not Base64", "this is not base64!", "not Base64"},
        {"Base64 of the wrong length", "QUJD=", "not Base64"},
        {"too short: header only", Base64Encode(std::vector<uint8_t>(64, 1)), "too short"},
        {"too short", Base64Encode(std::vector<uint8_t>(95, 1)), "too short"},
        {"not whole blocks", Base64Encode(std::vector<uint8_t>(100, 1)), "whole number"},
        {"bad padding", SealRaw(badPadding, kPass), "padding"},
        {"inconsistent padding", SealRaw(goodThenBad, kPass), "padding"},
        {"wrong passphrase", SealRaw(std::vector<uint8_t>(32, 32), "another passphrase"), "padding"},
    };
    for (const Case& c : cases) {
        try {
            std::string partial = DecryptString(c.text, kPass);
            // Reports the returned text and carries on with the remaining cases.
            ADD_FAILURE() << c.name << ": returned \"" << partial << "\"";
        } catch (const CipherError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(StringCipher, AlteredDataFailsThePaddingCheck) {
    // Flipping a bit of the second-to-last block's ciphertext changes the last plain block's
    // padding byte in a known way, so the check must fail.
    const std::string c = EncryptString(std::string(40, 'q'), kPass); // 64 + 64 bytes
    auto whole = *Base64Decode(c);
    // Offset 95 is the last byte of the first encrypted block, and CBC XORs it into the last plain
    // byte. 40 characters leave 24 padding bytes, so 0x18 turns into 0x58, or 88, which is beyond
    // the limit of 32.
    whole[64 + 31] ^= 0x40;
    EXPECT_THROW(DecryptString(Base64Encode(whole), kPass), CipherError);
}

} // namespace
} // namespace velmor
