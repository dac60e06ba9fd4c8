// String cipher throughput in MB/s: encryptStr/decryptStr end to end (PBKDF2's 1000 rounds
// dominate short texts), CBC alone beside libmcrypt's rijndael-256 CBC over the same
// megabyte, and the raw path: one Rijndael-256 block over and over, each result fed back in.
// Every case is one row of the table below, encrypting or decrypting.
#include <benchmark/benchmark.h>
#include <mcrypt.h>

#include "Ratio.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/diagnostics/Rijndael.h"
#include "host/diagnostics/RijndaelCbc.h"
#include "host/diagnostics/StringCipher.h"

using namespace velmor;

namespace {

const std::vector<uint8_t> kKey(32, 0x2b), kIv(32, 0x17);
constexpr int64_t kMiB = 1 << 20;

// One pass over `bytes` bytes, encrypting or decrypting; what it returns is kept alive.
using Work = std::function<void(benchmark::State&, int64_t bytes, bool encrypt)>;

void Run(benchmark::State& state, const Work& work, bool encrypt, int64_t bytes) {
    work(state, bytes, encrypt);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void StringCipher(benchmark::State& state, int64_t bytes, bool encrypt) {
    const std::string text(size_t(bytes), 'x');
    const std::string sealed = EncryptString(text, "bench passphrase");
    for (auto _ : state) {
        if (encrypt) benchmark::DoNotOptimize(EncryptString(text, "bench passphrase"));
        else benchmark::DoNotOptimize(DecryptString(sealed, "bench passphrase"));
    }
}

void OurCbc(benchmark::State& state, int64_t bytes, bool encrypt) {
    const Rijndael cipher(kKey, 32);
    const std::vector<uint8_t> plain(size_t(bytes), 0x41);
    const auto sealed = CbcEncryptPkcs7(cipher, kIv, plain);
    for (auto _ : state) {
        if (encrypt) benchmark::DoNotOptimize(CbcEncryptPkcs7(cipher, kIv, plain));
        else benchmark::DoNotOptimize(CbcDecryptPkcs7(cipher, kIv, sealed));
    }
}

// The peer: libmcrypt's rijndael-256 in CBC mode, in place (no copy, no padding).
void McryptCbc(benchmark::State& state, int64_t bytes, bool encrypt) {
    MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr, const_cast<char*>("cbc"), nullptr);
    if (td == MCRYPT_FAILED) {
        state.SkipWithError("libmcrypt has no rijndael-256");
        return;
    }
    std::vector<uint8_t> buf(size_t(bytes), 0x41), key(kKey), iv(kIv);
    for (auto _ : state) {
        mcrypt_generic_init(td, key.data(), int(key.size()), iv.data());
        if (encrypt) mcrypt_generic(td, buf.data(), int(buf.size()));
        else mdecrypt_generic(td, buf.data(), int(buf.size()));
        mcrypt_generic_deinit(td);
        benchmark::DoNotOptimize(buf.data());
    }
    mcrypt_module_close(td);
}

// The block function alone, chained so no call can be hoisted or dropped.
void RawBlock(benchmark::State& state, int64_t, bool encrypt) {
    const Rijndael cipher(kKey, 32);
    uint8_t block[32] = {};
    for (auto _ : state) {
        if (encrypt) cipher.EncryptBlock(block, block);
        else cipher.DecryptBlock(block, block);
        benchmark::DoNotOptimize(block);
    }
}

// The table path, as on a processor without AES instructions.
void OurCbcTables(benchmark::State& state, int64_t bytes, bool encrypt) {
    Rijndael::AllowAesInstructions(false);
    OurCbc(state, bytes, encrypt);
    Rijndael::AllowAesInstructions(true);
}

struct Case {
    const char* name;
    Work work;
    std::vector<int64_t> sizes;
};

const std::vector<Case> kCases = {
    {"Str", StringCipher, {64, 4 << 10, kMiB}},
    {"Cbc", OurCbc, {kMiB}},
    {"CbcTables", OurCbcTables, {kMiB}},
    {"McryptCbc", McryptCbc, {kMiB}},
    {"RawBlock", RawBlock, {32}},
};

[[maybe_unused]] const bool kRegistered = [] {
    for (const Case& c : kCases)
        for (bool encrypt : {true, false})
            for (int64_t size : c.sizes) {
                const std::string name = std::string(c.name) + (encrypt ? "Encrypt/" : "Decrypt/") + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), [&c, encrypt, size](benchmark::State& state) {
                    Run(state, c.work, encrypt, size);
                });
            }
    return true;
}();

} // namespace

using velmor::bench::Goal;
VELMOR_BENCH_MAIN({
    {"Rijndael-256 CBC encrypt, 1 MiB", "CbcEncrypt/1048576", "McryptCbcEncrypt/1048576", "libmcrypt", 2.0,
     Goal::AtLeast},
    {"Rijndael-256 CBC decrypt, 1 MiB", "CbcDecrypt/1048576", "McryptCbcDecrypt/1048576", "libmcrypt", 2.0,
     Goal::AtLeast},
    {"Rijndael-256 CBC encrypt, 1 MiB, tables (no AES-NI)", "CbcTablesEncrypt/1048576", "McryptCbcEncrypt/1048576",
     "libmcrypt", 2.0, Goal::AtLeast},
    {"Rijndael-256 CBC decrypt, 1 MiB, tables (no AES-NI)", "CbcTablesDecrypt/1048576", "McryptCbcDecrypt/1048576",
     "libmcrypt", 2.0, Goal::AtLeast},
})
