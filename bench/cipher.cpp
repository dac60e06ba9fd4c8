// String cipher throughput in MB/s: encryptStr/decryptStr end to end (PBKDF2's 1000 rounds
// dominate short texts), CBC alone, and the raw path: one Rijndael-256 block encrypted over
// and over.
#include <benchmark/benchmark.h>
#include <mcrypt.h>

#include "Ratio.h"

#include <cstdint>
#include <string>
#include <vector>

#include "host/diagnostics/Rijndael.h"
#include "host/diagnostics/RijndaelCbc.h"
#include "host/diagnostics/StringCipher.h"

using namespace velmor;

namespace {

const std::vector<uint8_t> kKey(32, 0x2b), kIv(32, 0x17);

void EncryptStr(benchmark::State& state) {
    const std::string text(size_t(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(EncryptString(text, "bench passphrase"));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EncryptStr)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

void DecryptStr(benchmark::State& state) {
    const std::string sealed = EncryptString(std::string(size_t(state.range(0)), 'x'), "bench passphrase");
    for (auto _ : state) benchmark::DoNotOptimize(DecryptString(sealed, "bench passphrase"));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecryptStr)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

void CbcEncrypt(benchmark::State& state) {
    const Rijndael cipher(kKey, 32);
    const std::vector<uint8_t> plain(size_t(state.range(0)), 0x41);
    for (auto _ : state) benchmark::DoNotOptimize(CbcEncryptPkcs7(cipher, kIv, plain));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CbcEncrypt)->Arg(1 << 20);

void CbcDecrypt(benchmark::State& state) {
    const Rijndael cipher(kKey, 32);
    const auto sealed = CbcEncryptPkcs7(cipher, kIv, std::vector<uint8_t>(size_t(state.range(0)), 0x41));
    for (auto _ : state) benchmark::DoNotOptimize(CbcDecryptPkcs7(cipher, kIv, sealed));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CbcDecrypt)->Arg(1 << 20);

// The peer: libmcrypt's rijndael-256 in CBC mode over the same megabyte, in place.
void McryptCbcEncrypt(benchmark::State& state) {
    MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr, const_cast<char*>("cbc"), nullptr);
    if (td == MCRYPT_FAILED) {
        state.SkipWithError("libmcrypt has no rijndael-256");
        return;
    }
    std::vector<uint8_t> buf(size_t(state.range(0)), 0x41);
    std::vector<uint8_t> key(kKey), iv(kIv);
    for (auto _ : state) {
        mcrypt_generic_init(td, key.data(), int(key.size()), iv.data());
        mcrypt_generic(td, buf.data(), int(buf.size()));
        mcrypt_generic_deinit(td);
        benchmark::DoNotOptimize(buf.data());
    }
    mcrypt_module_close(td);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(McryptCbcEncrypt)->Arg(1 << 20);

void McryptCbcDecrypt(benchmark::State& state) {
    MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr, const_cast<char*>("cbc"), nullptr);
    if (td == MCRYPT_FAILED) {
        state.SkipWithError("libmcrypt has no rijndael-256");
        return;
    }
    std::vector<uint8_t> buf(size_t(state.range(0)), 0x41);
    std::vector<uint8_t> key(kKey), iv(kIv);
    for (auto _ : state) {
        mcrypt_generic_init(td, key.data(), int(key.size()), iv.data());
        mdecrypt_generic(td, buf.data(), int(buf.size()));
        mcrypt_generic_deinit(td);
        benchmark::DoNotOptimize(buf.data());
    }
    mcrypt_module_close(td);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(McryptCbcDecrypt)->Arg(1 << 20);

// The raw path: the block function alone, chained so it cannot be hoisted.
void RawBlockLoop(benchmark::State& state) {
    const Rijndael cipher(kKey, 32);
    uint8_t block[32] = {};
    for (auto _ : state) {
        cipher.EncryptBlock(block, block);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * 32);
}
BENCHMARK(RawBlockLoop);

void RawDecryptBlockLoop(benchmark::State& state) {
    const Rijndael cipher(kKey, 32);
    uint8_t block[32] = {};
    for (auto _ : state) {
        cipher.DecryptBlock(block, block);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * 32);
}
BENCHMARK(RawDecryptBlockLoop);

} // namespace

using velmor::bench::Goal;
VELMOR_BENCH_MAIN({
    {"Rijndael-256 CBC encrypt, 1 MiB", "CbcEncrypt/1048576", "McryptCbcEncrypt/1048576", "libmcrypt", 2.0,
     Goal::AtLeast},
    {"Rijndael-256 CBC decrypt, 1 MiB", "CbcDecrypt/1048576", "McryptCbcDecrypt/1048576", "libmcrypt", 2.0,
     Goal::AtLeast},
})
