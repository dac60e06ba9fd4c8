#pragma once
// The engine's random source: seedable, so runs can be repeated.
#include <cstdint>
#include <random>

namespace velmor::platform {

class Random {
public:
    explicit Random(uint64_t seed = std::random_device{}()) : m_Engine(seed) {}
    void Seed(uint64_t seed) { m_Engine.seed(seed); }
    // min <= n < max; min when max <= min.
    int Range(int min, int max) {
        if (max <= min) return min;
        return std::uniform_int_distribution<int>(min, max - 1)(m_Engine);
    }
    // min <= x <= max (both ends included).
    float Range(float min, float max) {
        if (max <= min) return min;
        float x = std::uniform_real_distribution<float>(min, std::nextafter(max, max + 1.0f))(m_Engine);
        return x > max ? max : x;
    }
    // 0 <= x <= 1.
    float Value() { return Range(0.0f, 1.0f); }

private:
    std::mt19937_64 m_Engine;
};

} // namespace velmor::platform
