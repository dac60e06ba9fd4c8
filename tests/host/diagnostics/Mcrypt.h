#pragma once
// libmcrypt as an independent Rijndael for cross-checks (tests only).
#include <mcrypt.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::test {

// Runs libmcrypt's "rijndael-<blockBits>" in `mode` ("ecb" or "cbc") over `data`, which must
// be whole blocks (mcrypt pads nothing).
inline std::vector<uint8_t> McryptRijndael(int blockBits, const char* mode, bool encrypt, std::vector<uint8_t> key,
                                           std::vector<uint8_t> iv, std::vector<uint8_t> data) {
    std::string algorithm = "rijndael-" + std::to_string(blockBits);
    MCRYPT td = mcrypt_module_open(algorithm.data(), nullptr, const_cast<char*>(mode), nullptr);
    if (td == MCRYPT_FAILED) throw std::runtime_error("mcrypt cannot open " + algorithm);
    if (iv.empty()) iv.assign(size_t(blockBits / 8), 0);
    if (mcrypt_generic_init(td, key.data(), int(key.size()), iv.data()) < 0) {
        mcrypt_module_close(td);
        throw std::runtime_error("mcrypt init failed");
    }
    int rc = encrypt ? mcrypt_generic(td, data.data(), int(data.size()))
                     : mdecrypt_generic(td, data.data(), int(data.size()));
    mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
    if (rc != 0) throw std::runtime_error("mcrypt failed");
    return data;
}

} // namespace velmor::test
