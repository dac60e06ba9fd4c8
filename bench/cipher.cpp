// String cipher throughput in MB/s: encryptStr/decryptStr end to end (PBKDF2's 1000 rounds
// dominate short texts), CBC alone, and the raw path: one Rijndael-256 block encrypted over
// and over.
#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
