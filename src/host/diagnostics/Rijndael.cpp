#include "host/diagnostics/Rijndael.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include <string.h> // explicit_bzero

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmor {
namespace {

// ---- GF(2^8) arithmetic and the tables, computed at compile time ----

constexpr uint8_t XTime(uint8_t x) {
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t RotateLeft8(uint8_t x, int n) {
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr uint32_t RotateRight32(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

struct Tables {
    uint8_t sbox[256]{};
    uint8_t inverseSbox[256]{};
    uint32_t encrypt[4][256]{};
    uint32_t decrypt[4][256]{};
};

constexpr Tables BuildTables() {
    Tables t;
    // Walk the multiplicative group with generator 3 (p) and its inverse (q) in step, so q is
    // always p's inverse; then apply the affine transform.
    uint8_t p = 1, q = 1;
    do {
        p = static_cast<uint8_t>(p ^ XTime(p));
        q = static_cast<uint8_t>(q ^ (q << 1));
        q = static_cast<uint8_t>(q ^ (q << 2));
        q = static_cast<uint8_t>(q ^ (q << 4));
        if (q & 0x80) q ^= 0x09;
        uint8_t s = static_cast<uint8_t>(q ^ RotateLeft8(q, 1) ^ RotateLeft8(q, 2) ^ RotateLeft8(q, 3) ^
                                         RotateLeft8(q, 4) ^ 0x63);
        t.sbox[p] = s;
    } while (p != 1);
    t.sbox[0] = 0x63;
    for (int x = 0; x < 256; ++x) t.inverseSbox[t.sbox[x]] = static_cast<uint8_t>(x);

    for (int x = 0; x < 256; ++x) {
        uint8_t s = t.sbox[x];
        uint32_t e = (uint32_t(Mul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | Mul(s, 3);
        uint8_t i = t.inverseSbox[x];
        uint32_t d = (uint32_t(Mul(i, 14)) << 24) | (uint32_t(Mul(i, 9)) << 16) | (uint32_t(Mul(i, 13)) << 8) |
                     Mul(i, 11);
        for (int k = 0; k < 4; ++k) {
            t.encrypt[k][x] = RotateRight32(e, 8 * k);
            t.decrypt[k][x] = RotateRight32(d, 8 * k);
        }
    }
    return t;
}

constexpr Tables kTables = BuildTables();
constexpr auto& Te = kTables.encrypt;
constexpr auto& Td = kTables.decrypt;
constexpr auto& Sbox = kTables.sbox;
constexpr auto& InverseSbox = kTables.inverseSbox;

// Row shifts of ShiftRows for rows 1 to 3: the 32-byte block shifts rows 2 and 3 further.
template <int Nb>
constexpr int Shift(int row) {
    if constexpr (Nb == 8) return row == 1 ? 1 : row == 2 ? 3 : 4;
    return row;
}

inline uint32_t LoadBigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void StoreBigEndian(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

inline uint8_t Byte(uint32_t w, int index) { return uint8_t(w >> (24 - 8 * index)); }

uint32_t SubWord(uint32_t w) {
    return (uint32_t(Sbox[Byte(w, 0)]) << 24) | (uint32_t(Sbox[Byte(w, 1)]) << 16) |
           (uint32_t(Sbox[Byte(w, 2)]) << 8) | Sbox[Byte(w, 3)];
}

// InvMixColumns of one round-key word: the decrypt tables hold InvSubBytes, so undo it first.
uint32_t InverseMixColumn(uint32_t w) {
    return Td[0][Sbox[Byte(w, 0)]] ^ Td[1][Sbox[Byte(w, 1)]] ^ Td[2][Sbox[Byte(w, 2)]] ^ Td[3][Sbox[Byte(w, 3)]];
}

// Byte `index` (0 the most significant) of a word, as a table index.
inline std::size_t At(uint32_t w, int index) { return (w >> (24 - 8 * index)) & 0xff; }

// The rounds are written out column by column and ping-pong between two state arrays: GCC
// at -O2 otherwise vectorises the column loop into gathers that run at half the speed.
template <int Nb>
[[gnu::always_inline]] inline void EncryptRound(const uint32_t* s, uint32_t* t, const uint32_t* rk) {
    constexpr int c1 = Shift<Nb>(1), c2 = Shift<Nb>(2), c3 = Shift<Nb>(3);
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
        t[j] = Te[0][At(s[j], 0)] ^ Te[1][At(s[(j + c1) % Nb], 1)] ^ Te[2][At(s[(j + c2) % Nb], 2)] ^
               Te[3][At(s[(j + c3) % Nb], 3)] ^ rk[j];
    }
}

template <int Nb>
[[gnu::always_inline]] inline void DecryptRound(const uint32_t* s, uint32_t* t, const uint32_t* dk) {
    // Inverse rows shift right, i.e. column j takes from column j - c.
    constexpr int c1 = Nb - Shift<Nb>(1), c2 = Nb - Shift<Nb>(2), c3 = Nb - Shift<Nb>(3);
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
        t[j] = Td[0][At(s[j], 0)] ^ Td[1][At(s[(j + c1) % Nb], 1)] ^ Td[2][At(s[(j + c2) % Nb], 2)] ^
               Td[3][At(s[(j + c3) % Nb], 3)] ^ dk[j];
    }
}

// One block in state words (big-endian columns): `s` in, the result in `out`. `Decrypt`
// runs the equivalent inverse cipher over the decryption schedule.
template <int Nb, bool Decrypt>
[[gnu::always_inline]] inline void CipherWords(const uint32_t* rk, int rounds, uint32_t* s, uint32_t* out) {
    constexpr int c1 = Decrypt ? Nb - Shift<Nb>(1) : Shift<Nb>(1);
    constexpr int c2 = Decrypt ? Nb - Shift<Nb>(2) : Shift<Nb>(2);
    constexpr int c3 = Decrypt ? Nb - Shift<Nb>(3) : Shift<Nb>(3);
    const uint8_t* box = Decrypt ? InverseSbox : Sbox;
    uint32_t t[Nb];
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) s[j] ^= rk[j];
    int r = 1;
    for (; r + 1 < rounds; r += 2) {
        if constexpr (Decrypt) {
            DecryptRound<Nb>(s, t, rk + Nb);
            DecryptRound<Nb>(t, s, rk + 2 * Nb);
        } else {
            EncryptRound<Nb>(s, t, rk + Nb);
            EncryptRound<Nb>(t, s, rk + 2 * Nb);
        }
        rk += 2 * Nb;
    }
    if (r < rounds) {
        rk += Nb;
        if constexpr (Decrypt) DecryptRound<Nb>(s, t, rk);
        else EncryptRound<Nb>(s, t, rk);
        std::copy(t, t + Nb, s);
    }
    rk += Nb;
    if constexpr (!Decrypt) {
        // The last round has no MixColumns: each round table holds the S-box value itself in
        // one byte (2s, s, s, 3s rotated), so masks pick it out without shifting it into place.
#pragma GCC unroll 8
        for (int j = 0; j < Nb; ++j) {
            out[j] = (Te[2][At(s[j], 0)] & 0xff000000) ^ (Te[3][At(s[(j + c1) % Nb], 1)] & 0x00ff0000) ^
                     (Te[0][At(s[(j + c2) % Nb], 2)] & 0x0000ff00) ^ (Te[1][At(s[(j + c3) % Nb], 3)] & 0x000000ff) ^
                     rk[j];
        }
        return;
    }
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
        out[j] = ((uint32_t(box[At(s[j], 0)]) << 24) | (uint32_t(box[At(s[(j + c1) % Nb], 1)]) << 16) |
                  (uint32_t(box[At(s[(j + c2) % Nb], 2)]) << 8) | box[At(s[(j + c3) % Nb], 3)]) ^
                 rk[j];
    }
}

// `Chained`: cipher block chaining under `iv` over `blocks` blocks, the chain kept in state
// words; otherwise each block alone. `in` and `out` may be the same buffer.
template <int Nb, bool Encrypt, bool Chained>
[[gnu::optimize("O3", "no-tree-vectorize")]] void TablesWith(const uint32_t* rk, int rounds, const uint8_t* iv,
                                                        const uint8_t* in, uint8_t* out, std::size_t blocks) {
    uint32_t chain[Nb] = {}, s[Nb], result[Nb];
    if constexpr (Chained) {
#pragma GCC unroll 8
        for (int j = 0; j < Nb; ++j) chain[j] = LoadBigEndian(iv + 4 * j);
    }
    for (; blocks > 0; --blocks, in += 4 * Nb, out += 4 * Nb) {
        uint32_t read[Nb]; // the block as read, before `out` is written
#pragma GCC unroll 8
        for (int j = 0; j < Nb; ++j) {
            read[j] = LoadBigEndian(in + 4 * j);
            s[j] = Chained && Encrypt ? read[j] ^ chain[j] : read[j];
        }
        CipherWords<Nb, !Encrypt>(rk, rounds, s, result);
#pragma GCC unroll 8
        for (int j = 0; j < Nb; ++j) {
            uint32_t w = result[j];
            if constexpr (Chained && Encrypt) chain[j] = w;
            if constexpr (Chained && !Encrypt) {
                w ^= chain[j];
                chain[j] = read[j];
            }
            StoreBigEndian(out + 4 * j, w);
        }
    }
}

#if defined(__x86_64__)
// The 32-byte block on the processor's AES instructions. One AES round works on each 16-byte
// half (columns 0-3 and 4-7): ShiftRows within the half, then SubBytes, MixColumns and the
// round key. The wider block shifts rows 1-3 by 1, 3 and 4 columns across both halves, so
// before each round the bytes are moved (two shuffles per half) such that the half's own
// ShiftRows lands every byte where the wide one would have put it. SubBytes and MixColumns
// do not care where a column came from, so the result is the table code's to the bit.
struct WideShuffle {
    alignas(16) uint8_t fromLow[2][16];  // [half][byte]: index into columns 0-3, or 0x80
    alignas(16) uint8_t fromHigh[2][16]; // [half][byte]: index into columns 4-7, or 0x80
};

// Byte 4c + r of the state is row r of column c. `inverse` builds the decryption's move,
// which undoes the right shifts of InvShiftRows instead.
constexpr WideShuffle BuildWideShuffle(bool inverse) {
    WideShuffle m{};
    for (int h = 0; h < 2; ++h)
        for (int d = 0; d < 4; ++d)
            for (int r = 0; r < 4; ++r) {
                const int shift = Shift<8>(r == 0 ? 0 : r);
                const int c = inverse ? (4 * h + ((d + r) & 3) - (r == 0 ? 0 : shift) + 8) % 8
                                      : (4 * h + ((d - r) & 3) + (r == 0 ? 0 : shift)) % 8;
                const int from = 4 * c + r, at = 4 * d + r;
                m.fromLow[h][at] = from < 16 ? uint8_t(from) : 0x80;
                m.fromHigh[h][at] = from >= 16 ? uint8_t(from - 16) : 0x80;
            }
    return m;
}

constexpr WideShuffle kEncryptShuffle = BuildWideShuffle(false);
constexpr WideShuffle kDecryptShuffle = BuildWideShuffle(true);

// Round keys in the state's byte order (the schedule holds big-endian words).
[[gnu::target("ssse3")]] inline __m128i RoundKey(const uint32_t* words) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    return _mm_shuffle_epi8(k, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}

// `Chained`: cipher block chaining under `iv` over `blocks` blocks; otherwise each block alone.
template <bool Encrypt, bool Chained>
[[gnu::target("aes,ssse3")]] void WideWithAesInstructions(const uint32_t* rk, int rounds, const uint8_t* iv,
                                                          const uint8_t* in, uint8_t* out, std::size_t blocks) {
    const WideShuffle& m = Encrypt ? kEncryptShuffle : kDecryptShuffle;
    const __m128i lowToLow = _mm_load_si128(reinterpret_cast<const __m128i*>(m.fromLow[0]));
    const __m128i highToLow = _mm_load_si128(reinterpret_cast<const __m128i*>(m.fromHigh[0]));
    const __m128i lowToHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(m.fromLow[1]));
    const __m128i highToHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(m.fromHigh[1]));
    // The schedule in the state's byte order, once per call (all 15 rounds the schedule has
    // room for: a fixed count the compiler can see through).
    __m128i keys[2 * 15];
    for (int r = 0; r < 15; ++r) {
        keys[2 * r] = RoundKey(rk + 8 * r);
        keys[2 * r + 1] = RoundKey(rk + 8 * r + 4);
    }
    __m128i chainA = _mm_setzero_si128(), chainB = _mm_setzero_si128();
    if constexpr (Chained) {
        chainA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
        chainB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv + 16));
    }
    for (; blocks > 0; --blocks, in += 32, out += 32) {
        const __m128i inA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i inB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        __m128i a = _mm_xor_si128(inA, keys[0]), b = _mm_xor_si128(inB, keys[1]);
        if constexpr (Chained && Encrypt) {
            a = _mm_xor_si128(a, chainA);
            b = _mm_xor_si128(b, chainB);
        }
        for (int r = 1; r <= rounds; ++r) {
            const __m128i na = _mm_or_si128(_mm_shuffle_epi8(a, lowToLow), _mm_shuffle_epi8(b, highToLow));
            const __m128i nb = _mm_or_si128(_mm_shuffle_epi8(a, lowToHigh), _mm_shuffle_epi8(b, highToHigh));
            const __m128i ka = keys[2 * r], kb = keys[2 * r + 1];
            if (r < rounds) {
                a = Encrypt ? _mm_aesenc_si128(na, ka) : _mm_aesdec_si128(na, ka);
                b = Encrypt ? _mm_aesenc_si128(nb, kb) : _mm_aesdec_si128(nb, kb);
            } else {
                a = Encrypt ? _mm_aesenclast_si128(na, ka) : _mm_aesdeclast_si128(na, ka);
                b = Encrypt ? _mm_aesenclast_si128(nb, kb) : _mm_aesdeclast_si128(nb, kb);
            }
        }
        if constexpr (Chained && Encrypt) {
            chainA = a;
            chainB = b;
        } else if constexpr (Chained) {
            a = _mm_xor_si128(a, chainA);
            b = _mm_xor_si128(b, chainB);
            chainA = inA;
            chainB = inB;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
    }
    explicit_bzero(keys, sizeof keys);
}

std::atomic<bool> g_AesInstructionsAllowed{true};

bool HasAesInstructions() {
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
    return has && g_AesInstructionsAllowed.load(std::memory_order_relaxed);
}
#else
std::atomic<bool> g_AesInstructionsAllowed{true};
bool HasAesInstructions() { return false; }
#endif

// The block size's code: the processor's AES instructions for the 32-byte block where
// allowed, the tables otherwise.
template <bool Encrypt, bool Chained>
void Run(int nb, const uint32_t* rk, int rounds, const uint8_t* iv, const uint8_t* in, uint8_t* out,
         std::size_t blocks) {
    switch (nb) {
    case 4: return TablesWith<4, Encrypt, Chained>(rk, rounds, iv, in, out, blocks);
    case 6: return TablesWith<6, Encrypt, Chained>(rk, rounds, iv, in, out, blocks);
    default:
#if defined(__x86_64__)
        if (HasAesInstructions()) return WideWithAesInstructions<Encrypt, Chained>(rk, rounds, iv, in, out, blocks);
#endif
        return TablesWith<8, Encrypt, Chained>(rk, rounds, iv, in, out, blocks);
    }
}

} // namespace

Rijndael::Rijndael(std::span<const uint8_t> key, size_t blockBytes) {
    auto valid = [](size_t n) { return n == 16 || n == 24 || n == 32; };
    if (!valid(key.size())) throw std::invalid_argument("Rijndael: the key must be 16, 24 or 32 bytes");
    if (!valid(blockBytes)) throw std::invalid_argument("Rijndael: the block must be 16, 24 or 32 bytes");
    m_Nb = static_cast<int>(blockBytes / 4);
    m_Nk = static_cast<int>(key.size() / 4);
    m_Nr = std::max(m_Nb, m_Nk) + 6;

    const int total = m_Nb * (m_Nr + 1);
    uint32_t* w = m_EncryptKeys.data();
    for (int i = 0; i < m_Nk; ++i) w[i] = LoadBigEndian(key.data() + 4 * i);
    uint8_t rcon = 1;
    for (int i = m_Nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        if (i % m_Nk == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = XTime(rcon);
        } else if (m_Nk > 6 && i % m_Nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - m_Nk] ^ temp;
    }

    // Equivalent inverse cipher: round keys in reverse order, inner ones through InvMixColumns.
    for (int r = 0; r <= m_Nr; ++r) {
        for (int j = 0; j < m_Nb; ++j) {
            uint32_t k = w[(m_Nr - r) * m_Nb + j];
            m_DecryptKeys[r * m_Nb + j] = (r == 0 || r == m_Nr) ? k : InverseMixColumn(k);
        }
    }
}

Rijndael::~Rijndael() {
    explicit_bzero(m_EncryptKeys.data(), sizeof m_EncryptKeys);
    explicit_bzero(m_DecryptKeys.data(), sizeof m_DecryptKeys);
}

void Rijndael::AllowAesInstructions(bool allowed) { g_AesInstructionsAllowed.store(allowed); }

void Rijndael::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    Run<true, false>(m_Nb, m_EncryptKeys.data(), m_Nr, nullptr, in, out, 1);
}

void Rijndael::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    Run<false, false>(m_Nb, m_DecryptKeys.data(), m_Nr, nullptr, in, out, 1);
}

void Rijndael::CbcEncrypt(const uint8_t* iv, uint8_t* data, std::size_t blocks) const {
    Run<true, true>(m_Nb, m_EncryptKeys.data(), m_Nr, iv, data, data, blocks);
}

void Rijndael::CbcDecrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, std::size_t blocks) const {
    Run<false, true>(m_Nb, m_DecryptKeys.data(), m_Nr, iv, in, out, blocks);
}

} // namespace velmor
