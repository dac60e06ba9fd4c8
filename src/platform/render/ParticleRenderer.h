#pragma once
// A particle effect frozen in one pose: `count` square particles scattered over `area`
// (centred on the object) from `seed`, each `size` units wide with a size and alpha of its
// own between half and all of the given ones. The same seed gives the same particles on
// every run and every machine. Draws the material's "_MainTex" when set, else a soft dot.
#include <cstdint>

#include "platform/render/Renderer.h"

namespace velmor::platform {

class ParticleRenderer : public Renderer {
public:
    // What is drawn at most: 100,000 particles, each at most 4,096 units wide, covering at most
    // 64 layers of a 4,096-unit square in all (fewer particles are drawn past that).
    static constexpr int kMaxParticles = 100000;
    static constexpr float kMaxParticleSize = 4096;
    static constexpr double kMaxParticleArea = 64.0 * 4096 * 4096;

    const char* KindName() const override { return "ParticleRenderer"; }

    int count = 16;
    uint32_t seed = 1;
    float size = 24;
    Vec2 area{100, 100};
    Color startColor = Color::White();

    void BuildMesh(VertexList& out) const override;
    std::shared_ptr<Texture> MainTexture() const override;

    // The soft round dot particles draw when their material has no texture.
    static std::shared_ptr<Texture> DefaultParticleTexture();

protected:
    const char* DefaultShader() const override { return "Particles/Additive"; }
};

} // namespace velmor::platform
