#include "host/diagnostics/Rijndael.h"

#include <algorithm>
#include <stdexcept>

#include <string.h> // explicit_bzero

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

// The rounds are written out column by column and ping-pong between two state arrays: GCC
// at -O2 otherwise vectorises the column loop into gathers that run at half the speed.
template <int Nb>
[[gnu::always_inline]] inline void EncryptRound(const uint32_t* s, uint32_t* t, const uint32_t* rk) {
    constexpr int c1 = Shift<Nb>(1), c2 = Shift<Nb>(2), c3 = Shift<Nb>(3);
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
        t[j] = Te[0][Byte(s[j], 0)] ^ Te[1][Byte(s[(j + c1) % Nb], 1)] ^ Te[2][Byte(s[(j + c2) % Nb], 2)] ^
               Te[3][Byte(s[(j + c3) % Nb], 3)] ^ rk[j];
    }
}

template <int Nb>
[[gnu::always_inline]] inline void DecryptRound(const uint32_t* s, uint32_t* t, const uint32_t* dk) {
    // Inverse rows shift right, i.e. column j takes from column j - c.
    constexpr int c1 = Nb - Shift<Nb>(1), c2 = Nb - Shift<Nb>(2), c3 = Nb - Shift<Nb>(3);
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
        t[j] = Td[0][Byte(s[j], 0)] ^ Td[1][Byte(s[(j + c1) % Nb], 1)] ^ Td[2][Byte(s[(j + c2) % Nb], 2)] ^
               Td[3][Byte(s[(j + c3) % Nb], 3)] ^ dk[j];
    }
}

template <int Nb>
[[gnu::optimize("O3", "no-tree-vectorize")]] void EncryptWith(const uint32_t* rk, int rounds, const uint8_t* in,
                                                         uint8_t* out) {
    constexpr int c1 = Shift<Nb>(1), c2 = Shift<Nb>(2), c3 = Shift<Nb>(3);
    uint32_t s[Nb], t[Nb];
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) s[j] = LoadBigEndian(in + 4 * j) ^ rk[j];
    int r = 1;
    for (; r + 1 < rounds; r += 2) {
        EncryptRound<Nb>(s, t, rk + Nb);
        EncryptRound<Nb>(t, s, rk + 2 * Nb);
        rk += 2 * Nb;
    }
    if (r < rounds) {
        rk += Nb;
        EncryptRound<Nb>(s, t, rk);
        std::copy(t, t + Nb, s);
    }
    rk += Nb;
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
        uint32_t w = (uint32_t(Sbox[Byte(s[j], 0)]) << 24) | (uint32_t(Sbox[Byte(s[(j + c1) % Nb], 1)]) << 16) |
                     (uint32_t(Sbox[Byte(s[(j + c2) % Nb], 2)]) << 8) | Sbox[Byte(s[(j + c3) % Nb], 3)];
        StoreBigEndian(out + 4 * j, w ^ rk[j]);
    }
}

template <int Nb>
[[gnu::optimize("O3", "no-tree-vectorize")]] void DecryptWith(const uint32_t* dk, int rounds, const uint8_t* in,
                                                         uint8_t* out) {
    constexpr int c1 = Nb - Shift<Nb>(1), c2 = Nb - Shift<Nb>(2), c3 = Nb - Shift<Nb>(3);
    uint32_t s[Nb], t[Nb];
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) s[j] = LoadBigEndian(in + 4 * j) ^ dk[j];
    int r = 1;
    for (; r + 1 < rounds; r += 2) {
        DecryptRound<Nb>(s, t, dk + Nb);
        DecryptRound<Nb>(t, s, dk + 2 * Nb);
        dk += 2 * Nb;
    }
    if (r < rounds) {
        dk += Nb;
        DecryptRound<Nb>(s, t, dk);
        std::copy(t, t + Nb, s);
    }
    dk += Nb;
#pragma GCC unroll 8
    for (int j = 0; j < Nb; ++j) {
        uint32_t w = (uint32_t(InverseSbox[Byte(s[j], 0)]) << 24) |
                     (uint32_t(InverseSbox[Byte(s[(j + c1) % Nb], 1)]) << 16) |
                     (uint32_t(InverseSbox[Byte(s[(j + c2) % Nb], 2)]) << 8) | InverseSbox[Byte(s[(j + c3) % Nb], 3)];
        StoreBigEndian(out + 4 * j, w ^ dk[j]);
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

void Rijndael::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    switch (m_Nb) {
    case 4: EncryptWith<4>(m_EncryptKeys.data(), m_Nr, in, out); break;
    case 6: EncryptWith<6>(m_EncryptKeys.data(), m_Nr, in, out); break;
    default: EncryptWith<8>(m_EncryptKeys.data(), m_Nr, in, out); break;
    }
}

void Rijndael::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    switch (m_Nb) {
    case 4: DecryptWith<4>(m_DecryptKeys.data(), m_Nr, in, out); break;
    case 6: DecryptWith<6>(m_DecryptKeys.data(), m_Nr, in, out); break;
    default: DecryptWith<8>(m_DecryptKeys.data(), m_Nr, in, out); break;
    }
}

} // namespace velmor
