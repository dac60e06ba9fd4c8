/*
 * Computes MD5 through OpenSSL's EVP interface, from memory or from a file read in chunks. Both
 * paths start a context, feed it bytes and finish it into hexadecimal text, and the unique_ptr
 * wrappers release context and file when an exception leaves early.
 */
#include "host/diagnostics/Md5.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace velmor {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

DigestContext StartMd5() {
    DigestContext ctx(EVP_MD_CTX_new());
    // Initialisation can fail even with a valid context, for example when OpenSSL's active
    // providers offer no MD5.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    return ctx;
}

std::string FinishHex(EVP_MD_CTX* ctx) {
    // Sized for the largest EVP digest; MD5 sets length to 16. Each byte gives its high half
    // first, so 0x3F becomes "3f".
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw std::runtime_error("MD5 failed");
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

} // namespace

std::string Md5Hex(std::string_view bytes) {
    DigestContext ctx = StartMd5();
    EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
    return FinishHex(ctx.get());
}

std::string Md5FileHex(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    DigestContext ctx = StartMd5();
    char buffer[64 * 1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) EVP_DigestUpdate(ctx.get(), buffer, n);
    // fread returns 0 both at the end of the file and on an error; without this test a failed read
    // would yield the digest of only part of the file.
    if (std::ferror(file.get())) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return FinishHex(ctx.get());
}

} // namespace velmor
