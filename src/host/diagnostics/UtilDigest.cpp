// Util: MD5 digests and the string cipher.
#include "host/core/AppConst.h"
#include "host/core/Util.h"
#include "host/diagnostics/Md5.h"
#include "host/diagnostics/StringCipher.h"

namespace velmor {

static_assert(Util::Keysize == kStringCipherKeyBits && Util::DerivationIterations == kStringCipherIterations);

std::string Util::md5(const std::string& source) { return Md5Hex(source); }

std::string Util::md5file(const std::string& file) {
    try {
        return Md5FileHex(file);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
    }
}

// The passphrase is read at every call, so a value the scripts set applies at once.
std::string Util::encryptStr(const std::string& plainText) { return EncryptString(plainText, AppConst::EncryptKey()); }

std::string Util::decryptStr(const std::string& cipherText) {
    return DecryptString(cipherText, AppConst::EncryptKey());
}

} // namespace velmor
