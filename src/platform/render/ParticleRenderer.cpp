#include "platform/render/ParticleRenderer.h"

#include <algorithm>
#include <cmath>

namespace velmor::platform {

namespace {

// A small portable generator (xorshift32): std's distributions differ between libraries.
struct Scatter {
    uint32_t state;
    // Xorshift maps zero to zero for ever, so seed 0 is replaced by a fixed nonzero state.
    explicit Scatter(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    float Next() { // 0 .. 1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits fit a float exactly, so the result stays below 1.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

} // namespace

std::shared_ptr<Texture> ParticleRenderer::DefaultParticleTexture() {
    static const std::shared_ptr<Texture> dot = [] {
        const int n = 32;
        auto t = std::make_shared<Texture>(n, n, true);
        t->SetName("Default-Particle");
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float d = std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f) / (n / 2.0f);
                // Squaring softens the edge: a centre pixel has d near 0.04 and alpha near 0.91,
                // while corners have d above 1 and clamp to 0.
                float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                t->SetPixel(x, y, {1, 1, 1, a * a});
            }
        t->Apply();
        return t;
    }();
    return dot;
}

std::shared_ptr<Texture> ParticleRenderer::MainTexture() const {
    auto t = Renderer::MainTexture();
    return t ? t : DefaultParticleTexture();
}

void ParticleRenderer::BuildMesh(VertexList& out) const {
    Scatter r(seed);
    // The particles' size and the area they cover together are bounded, so one effect's draw
    // stays bounded in time: a particle wider than any screen covers no more than the screen,
    // and past a few dozen layers of screen-sized overdraw the additive blend shows no more.
    const float side = std::isfinite(size) ? std::clamp(size, 0.0f, kMaxParticleSize) : 0.0f;
    const double each = std::max(1.0, double(side) * side);
    const int n = std::clamp(count, 0, int(std::min<double>(kMaxParticles, kMaxParticleArea / each)));
    out.reserve(out.size() + static_cast<size_t>(n) * 6);
    for (int i = 0; i < n; ++i) {
        float cx = (r.Next() - 0.5f) * area.x;
        float cy = (r.Next() - 0.5f) * area.y;
        float half = side * (0.5f + 0.5f * r.Next()) / 2;
        Color c = startColor;
        c.a *= 0.5f + 0.5f * r.Next();
        auto v = [&](float dx, float dy, float u, float w) {
            out.push_back({{cx + dx * half, cy + dy * half, 0}, c, {u, w}, {}});
        };
        v(-1, -1, 0, 0);
        v(-1, 1, 0, 1);
        v(1, 1, 1, 1);
        v(1, 1, 1, 1);
        v(1, -1, 1, 0);
        v(-1, -1, 0, 0);
    }
}

} // namespace velmor::platform
