/*
 * Builds draw lists from rectangles and supplies the materials, textures and engine renderer that
 * the rendering tests share. A test appends quads to a list, hands the list to the renderer and
 * compares the returned pixels with packed colour constants or a stored picture. Quads are
 * recorded in call order, and later ones blend over the stencil and colour left by earlier ones,
 * so the order of calls is part of what a test describes.
 */
#pragma once
// Draw lists built by hand, textures made in code, and a renderer on a test engine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/render/DrawList.h"
#include "platform/render/GlesRenderer.h"
#include "support/EngineFixture.h"
#include "support/PictureCompare.h"

namespace velmor::test {

using namespace velmor::platform;

// Appends quads (6 vertices, one command each) to a draw list.
struct ListBuilder {
    DrawList list;
    ListBuilder(int width, int height, Color clear = {0, 0, 0, 1}) {
        list.width = width;
        list.height = height;
        list.clearColor = clear;
    }
    ListBuilder& Quad(MaterialPtr material, Rect r, Color color = Color::White(),
                      std::shared_ptr<Texture> texture = nullptr, Rect uv = {0, 0, 1, 1}) {
        // Taken before the six pushes, so the command points at its own vertices: the third quad
        // of a list starts at 12.
        const size_t first = list.vertices.size();
        auto v = [&](float x, float y, float u, float w) {
            list.vertices.push_back({{x, y, 0}, color, {u, w}, {}});
        };
        // Two triangles share the diagonal from (x, y) to (xMax, yMax). y grows upwards, so uv.y
        // belongs to the bottom edge.
        v(r.x, r.y, uv.x, uv.y);
        v(r.x, r.yMax(), uv.x, uv.yMax());
        v(r.xMax(), r.yMax(), uv.xMax(), uv.yMax());
        v(r.xMax(), r.yMax(), uv.xMax(), uv.yMax());
        v(r.xMax(), r.y, uv.xMax(), uv.y);
        v(r.x, r.y, uv.x, uv.y);
        list.commands.push_back({std::move(material), std::move(texture), first, 6});
        return *this;
    }
};

inline MaterialPtr MakeMaterial(const std::string& shader = Material::kDefaultUIShader) {
    return std::make_shared<Material>(shader);
}

// Writes all six stencil properties, so a second call on the same material leaves nothing from the
// first. "_ColorMask" is not touched; a draw meant for the stencil alone has to set it as well.
inline void SetStencil(Material& m, float ref, float comp, float op, float opFail = 0, float writeMask = 255,
                       float readMask = 255) {
    m.SetFloat("_Stencil", ref);
    m.SetFloat("_StencilComp", comp);
    m.SetFloat("_StencilOp", op);
    m.SetFloat("_StencilOpFail", opFail);
    m.SetFloat("_StencilWriteMask", writeMask);
    m.SetFloat("_StencilReadMask", readMask);
}

// An opaque white disc on transparent pixels.
inline std::shared_ptr<Texture> DiscTexture(int size) {
    auto t = std::make_shared<Texture>(size, size);
    // Distances run from pixel centres, and the radius is one pixel short of the edge. For size 4,
    // c is 2 and the radius 1: pixel (1, 1) is 0.71 away and white, (0, 1) is 1.58 away and stays
    // transparent.
    const float c = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (std::hypot(x + 0.5f - c, y + 0.5f - c) <= c - 1) t->SetPixel(x, y, Color::White());
    t->Apply();
    return t;
}

// Vertical stripes of two colours, `width` pixels each.
inline std::shared_ptr<Texture> StripeTexture(int w, int h, int width, Color a, Color b) {
    auto t = std::make_shared<Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, (x / width) % 2 ? b : a);
    // Point filtering keeps the two colours from mixing where stripes meet, which exact pixel
    // checks rely on.
    t->SetFilter(TextureFilter::Point);
    t->Apply();
    return t;
}

class RenderTest : public EngineTest {
protected:
    static void SetUpTestSuite() { UseSoftwareRendering(); }
    GlesRenderer& renderer() { return engine->Service<GlesRenderer>(); }
};

// Packed as red, green, blue, alpha from the highest byte down, the layout PixelAt results are
// compared in.
constexpr uint32_t kBlack = 0x000000ff, kWhite = 0xffffffff, kRed = 0xff0000ff, kGreen = 0x00ff00ff,
                   kBlue = 0x0000ffff;

} // namespace velmor::test
