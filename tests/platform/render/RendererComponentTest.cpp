// Particle and mesh renderers: seeded particles, placement at the object, own material
// instances, sorting orders, template fields.
#include <nlohmann/json.hpp>

#include "platform/assets/ComponentTypes.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleRenderer.h"
#include "platform/render/RenderFixture.h"

namespace velmor::test {
namespace {

TEST_F(RenderTest, ParticlesComeFromTheirSeed) {
    auto* a = scene().CreateObject("a")->AddComponent<ParticleRenderer>();
    auto* b = scene().CreateObject("b")->AddComponent<ParticleRenderer>();
    VertexList va, vb;
    a->BuildMesh(va);
    b->BuildMesh(vb);
    ASSERT_EQ(va.size(), 16u * 6);
    for (size_t i = 0; i < va.size(); ++i) EXPECT_EQ(va[i].position, vb[i].position);
    b->seed = 2;
    vb.clear();
    b->BuildMesh(vb);
    EXPECT_NE(va[0].position, vb[0].position);
    for (const auto& v : va) {
        EXPECT_LE(std::abs(v.position.x), 50 + 12.0f);
        EXPECT_LE(std::abs(v.position.y), 50 + 12.0f);
    }
    // The first particle of seed 1 is fixed for every build on every machine.
    EXPECT_NEAR(va[0].position.x, -59.69f, 0.01f);
}

TEST_F(RenderTest, RenderersDrawAtTheirObjectWithTheirOwnMaterial) {
    SceneObject* o = scene().CreateObject("quad");
    o->SetLocalPosition({8, 4, 0});
    o->SetLocalScale({0.04f, 0.04f, 1}); // 100 units -> 4 pixels
    auto* m = o->AddComponent<MeshRenderer>();
    auto shared = std::make_shared<Material>("Unlit/Texture");
    shared->SetColor("_Color", {0, 0, 1, 1});
    m->SetSharedMaterial(shared);
    m->GetMaterial()->SetColor("_Color", {1, 0, 0, 1}); // the instance only
    EXPECT_EQ(shared->GetColor("_Color"), (Color{0, 0, 1, 1}));
    EXPECT_EQ(m->GetMaterial(), m->GetMaterial());
    EXPECT_EQ(m->SharedMaterial(), m->GetMaterial());

    ListBuilder b(16, 8);
    m->AppendDraw(b.list);
    Image img = renderer().Draw(b.list);
    EXPECT_EQ(PixelAt(img, 6, 2), kRed);  // x 6..9, y 2..5 from the bottom
    EXPECT_EQ(PixelAt(img, 9, 5), kRed);
    EXPECT_EQ(PixelAt(img, 5, 2), kBlack);
    EXPECT_EQ(PixelAt(img, 10, 5), kBlack);
}

TEST_F(RenderTest, ParticlesAmongUIGraphics) {
    // A panel, particles above it, a button above the particles: the order a scene walk
    // gives for canvas order 0, renderer order 1, canvas order 2.
    ListBuilder b(96, 64, {0.1f, 0.1f, 0.15f, 1});
    b.Quad(MakeMaterial(), {8, 8, 80, 48}, {0.25f, 0.3f, 0.5f, 1});
    SceneObject* o = scene().CreateObject("fx");
    o->SetLocalPosition({48, 32, 0});
    auto* p = o->AddComponent<ParticleRenderer>();
    p->area = {80, 48};
    p->startColor = {1, 0.7f, 0.2f, 1};
    p->SetSortingOrder(1);
    p->AppendDraw(b.list);
    b.Quad(MakeMaterial(), {32, 24, 32, 16}, {0.9f, 0.9f, 0.9f, 1});
    EXPECT_TRUE(MatchesPicture(renderer().Draw(b.list), "platform/render/pictures/particles_among_ui.png"));
}

TEST_F(RenderTest, RenderersReadTheirTemplateFields) {
    ComponentTypes types;
    RegisterRendererTypes(types);
    FieldReader::Links links;
    auto fields = nlohmann::json::parse(
        R"({"sortingOrder": 11, "shader": "UI/Particles/Additive", "count": 3, "seed": 7, "color": [1, 0, 0, 1]})");
    SceneObject* o = scene().CreateObject("fx");
    const ComponentTypes::Steps* steps = types.Find("ParticleRenderer");
    Component* c = steps->add(*o);
    steps->read(*c, FieldReader(fields, links));
    auto* p = dynamic_cast<ParticleRenderer*>(c);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->SortingOrder(), 11);
    EXPECT_EQ(p->count, 3);
    EXPECT_EQ(p->seed, 7u);
    EXPECT_EQ(p->GetMaterial()->ShaderName(), "UI/Particles/Additive");
    EXPECT_EQ(p->GetMaterial()->GetColor("_Color"), (Color{1, 0, 0, 1}));
    EXPECT_TRUE(types.Contains("MeshRenderer"));
}

// The colour a template gives a particle renderer tints what it draws, as it does a mesh's.
TEST_F(RenderTest, ParticlesAreTintedByTheirMaterialColour) {
    SceneObject* o = scene().CreateObject("fx");
    o->SetLocalPosition({24, 24, 0});
    auto* p = o->AddComponent<ParticleRenderer>();
    p->area = {32, 32};
    p->GetMaterial()->SetColor("_Color", {1, 0, 0, 1});
    ListBuilder b(48, 48);
    p->AppendDraw(b.list);
    Image img = renderer().Draw(b.list);
    int red = 0, other = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            uint32_t px = PixelAt(img, x, y);
            red = std::max(red, int(px >> 24));
            other = std::max({other, int((px >> 16) & 0xff), int((px >> 8) & 0xff)});
        }
    EXPECT_GT(red, 100);
    EXPECT_EQ(other, 0) << "white particles tinted red keep no green or blue";
}

} // namespace
} // namespace velmor::test
