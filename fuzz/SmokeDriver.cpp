// A bounded fuzz run without libFuzzer: replays every file of the seed corpus folders given on
// the command line, then mutated copies of them (bit flips, byte changes, inserted length
// fields, cuts and splices) from a fixed-seed generator, until the iteration count or the time
// limit is reached. Any failed check aborts the process.
//   fuzz_frames_smoke [--iterations N] [--seconds S] [--seed X] CORPUS_DIR...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rng {
    std::uint64_t s;
    std::uint64_t Next() {
        s ^= s << 7;
        s ^= s >> 9;
        return s;
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : Next() % n; }
};

Bytes Mutate(const std::vector<Bytes>& corpus, Rng& rng) {
    Bytes b = corpus[rng.Below(corpus.size())];
    const int edits = 1 + int(rng.Below(6));
    for (int e = 0; e < edits; ++e) {
        switch (rng.Below(7)) {
        case 0: if (!b.empty()) b[rng.Below(b.size())] ^= std::uint8_t(1u << rng.Below(8)); break;
        case 1: if (!b.empty()) b[rng.Below(b.size())] = std::uint8_t(rng.Next()); break;
        case 2: { // a plausible length field
            const std::uint16_t len = std::uint16_t(rng.Below(4) == 0 ? rng.Next() : rng.Below(24));
            const std::size_t at = rng.Below(b.size() + 1);
            b.insert(b.begin() + at, {std::uint8_t(len), std::uint8_t(len >> 8)});
            break;
        }
        case 3: if (!b.empty()) b.resize(rng.Below(b.size())); break;
        case 4: { // splice in part of another input
            const Bytes& other = corpus[rng.Below(corpus.size())];
            if (other.empty()) break;
            const std::size_t from = rng.Below(other.size());
            const std::size_t n = rng.Below(other.size() - from) + 1;
            b.insert(b.begin() + rng.Below(b.size() + 1), other.begin() + from, other.begin() + from + n);
            break;
        }
        case 5: b.insert(b.begin() + rng.Below(b.size() + 1), rng.Below(3), 0x00); break;
        default: for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(rng.Next())); break;
        }
    }
    if (b.size() > 70000) b.resize(70000);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    long iterations = 20000;
    double seconds = 3.0;
    std::uint64_t seed = 0x5EED5EEDull;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc) iterations = std::atol(argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 0);
        else {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                std::ifstream in(entry.path(), std::ios::binary);
                corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "fuzz smoke: no seed inputs (give the corpus folder)\n");
        return 2;
    }
    for (const Bytes& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());

    Rng rng{seed | 1};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long ran = 0;
    for (; ran < iterations && std::chrono::steady_clock::now() < deadline; ++ran) {
        const Bytes input = Mutate(corpus, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("fuzz smoke: %zu seeds and %ld mutated inputs, no failure\n", corpus.size(), ran);
    return 0;
}
