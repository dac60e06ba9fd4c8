/*
 * Checks the vertices that image graphics produce for plain, sliced, filled and raw-texture
 * drawing, and when those vertices are rebuilt. Most tests change a setting and read Mesh()
 * straight away, which brings a dirty mesh up to date without a frame. The rebuild tests instead
 * go through engine->Step(), where UIUpdates works off its queue of dirty graphics and mesh
 * modifiers get the finished vertices. Expected positions are local to the rectangle, whose origin
 * is its centre here, so a width of 100 runs from -50 to 50.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "UITestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/UIUpdates.h"

using namespace velmor::platform;
using velmor::test::CanvasTest;

namespace {

std::shared_ptr<Sprite> MakeSprite(int w, int h, Rect region, Sprite::Border border, float ppu = 100) {
    Image pixels;
    pixels.width = w, pixels.height = h;
    pixels.rgba.assign(static_cast<size_t>(w) * h * 4, 255);
    auto tex = std::make_shared<Texture>(pixels);
    auto s = std::make_shared<Sprite>(tex, region, border, Vec2{0.5f, 0.5f}, ppu);
    s->SetName("frame");
    return s;
}

// Area covered by a mesh of quads (two triangles each).
float Area(const VertexList& v) {
    // The absolute value makes the winding of a triangle irrelevant. Overlapping triangles count
    // twice, so a total equal to the rectangle's area speaks against both gaps and overlaps.
    float a = 0;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        Vec3 p = v[i].position, q = v[i + 1].position, r = v[i + 2].position;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
}

// The set merges only exactly equal floats, so vertices on a shared edge must have identical
// coordinates or an extra entry appears.
std::set<float> Xs(const VertexList& v) {
    std::set<float> out;
    for (const auto& x : v) out.insert(x.position.x);
    return out;
}

class Effect : public MeshModifier {
public:
    int calls = 0;
    void ModifyMesh(VertexList& vertices) override {
        ++calls;
        for (auto& v : vertices) v.color = {0, 0, 1, 1};
        vertices.resize(vertices.size() / 6 * 6); // keeps whole quads
    }
};

class MeshTest : public CanvasTest {
protected:
    UIImage* NewImage(Vec2 size) {
        UIRectangle* r = NewRect("Image");
        r->SetSizeDelta(size);
        return r->Owner().AddComponent<UIImage>();
    }
};

} // namespace

TEST_F(MeshTest, SimpleImageIsOneQuadOverTheRectangleWithTheSpriteRegion) {
    UIImage* img = NewImage({100, 60});
    // The region starts 10 pixels into a texture 40 wide and is 20 wide, so u runs from 10/40 =
    // 0.25 to 30/40 = 0.75. Its height of 10 out of 20 gives v from 0 to 0.5. Vertex 0 is the
    // bottom-left corner and vertex 2 the top-right.
    img->SetSprite(MakeSprite(40, 20, {10, 0, 20, 10}, {}));
    const VertexList& m = img->Mesh();
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(Xs(m), (std::set<float>{-50, 50}));
    EXPECT_EQ(m[0].uv0, (Vec2{0.25f, 0}));
    EXPECT_EQ(m[2].uv0, (Vec2{0.75f, 0.5f}));
    // The native size comes from the sprite's region, not from the whole 40 by 20 texture.
    EXPECT_EQ(img->NativeSize(), (Vec2{20, 10}));
    img->SetNativeSize();
    EXPECT_EQ(img->Rectangle()->Size(), (Vec2{20, 10}));
}

TEST_F(MeshTest, SlicedImageKeepsItsBordersAndStretchesTheMiddle) {
    UIImage* img = NewImage({100, 60});
    img->SetSprite(MakeSprite(30, 30, {0, 0, 30, 30}, {10, 5, 10, 5}));
    img->SetType(UIImage::Type::Sliced);
    const VertexList& m = img->Mesh();
    // Three columns by three rows give nine quads of six vertices. The borders of 10 and 5 pixels
    // keep their size at 100 pixels per unit, so the inner edges lie at -50 + 10 = -40 and -30 + 5
    // = -25.
    ASSERT_EQ(m.size(), 9u * 6);
    EXPECT_EQ(Xs(m), (std::set<float>{-50, -40, 40, 50}));
    std::set<float> us, ys;
    for (const auto& v : m) us.insert(v.uv0.x), ys.insert(v.position.y);
    EXPECT_EQ(ys, (std::set<float>{-30, -25, 25, 30}));
    ASSERT_EQ(us.size(), 4u);
    // The second smallest u is the inner edge of the left border, 10 of 30 pixels.
    EXPECT_NEAR(*std::next(us.begin()), 1.0f / 3, 1e-6);
    EXPECT_FLOAT_EQ(Area(m), 100 * 60);

    img->SetFillCenter(false);
    EXPECT_EQ(img->Mesh().size(), 8u * 6) << "the middle left out";

    // Borders wider than the rectangle shrink in proportion; at 200 pixels per unit they
    // count half.
    img->SetFillCenter(true);
    // Two borders of 10 need 20 units but only 10 are there, so each shrinks to 5. They meet at 0,
    // and the middle column has no width left.
    img->Rectangle()->SetSizeDelta({10, 60});
    EXPECT_EQ(Xs(img->Mesh()), (std::set<float>{-5, 0, 5}));
    img->SetSprite(MakeSprite(30, 30, {0, 0, 30, 30}, {10, 5, 10, 5}, 200));
    img->Rectangle()->SetSizeDelta({100, 60});
    EXPECT_EQ(Xs(img->Mesh()), (std::set<float>{-50, -45, 45, 50}));
}

TEST_F(MeshTest, LinearFillsCutTheQuadAndItsTextureCoordinates) {
    UIImage* img = NewImage({100, 40});
    img->SetSprite(MakeSprite(10, 10, {0, 0, 10, 10}, {}));
    img->SetType(UIImage::Type::Filled);
    img->SetFillMethod(UIImage::FillMethod::Horizontal);
    img->SetFillAmount(0.25f);
    // A quarter of the width of 100 is 25, so the quad ends at -50 + 25 = -25. The u of its right
    // edge stops at 0.25 too, which cuts the picture instead of squeezing it.
    EXPECT_EQ(Xs(img->Mesh()), (std::set<float>{-50, -25}));
    EXPECT_EQ(img->Mesh()[2].uv0, (Vec2{0.25f, 1}));
    img->SetFillOrigin(1);
    EXPECT_EQ(Xs(img->Mesh()), (std::set<float>{25, 50})) << "filled from the right";
    img->SetFillMethod(UIImage::FillMethod::Vertical);
    img->SetFillOrigin(0);
    img->SetFillAmount(0.5f);
    EXPECT_FLOAT_EQ(Area(img->Mesh()), 100 * 20);
    img->SetFillAmount(0);
    // A fill of zero yields no vertices at all, not a quad without area.
    EXPECT_TRUE(img->Mesh().empty());
    img->SetFillAmount(7);
    EXPECT_EQ(img->FillAmount(), 1) << "clamped";
}

TEST_F(MeshTest, RadialFillsCoverTheirShareOfTheRectangle) {
    UIImage* img = NewImage({80, 80});
    img->SetType(UIImage::Type::Filled);
    struct Case {
        UIImage::FillMethod method;
        float amount, share;
    };
    // A ray from the centre of a square sweeps area in step with its angle only at whole eighths
    // of a turn: 0.125 is a triangle of 40 * 40 / 2 = 800, an eighth of 6400. A sixteenth would
    // cover about 331 instead of 400, so a new case at such an amount needs a share that differs
    // from its amount.
    const Case cases[] = {
        {UIImage::FillMethod::Radial360, 0.125f, 0.125f}, {UIImage::FillMethod::Radial360, 0.5f, 0.5f},
        {UIImage::FillMethod::Radial360, 0.75f, 0.75f},   {UIImage::FillMethod::Radial360, 1, 1},
        {UIImage::FillMethod::Radial180, 0.5f, 0.5f},     {UIImage::FillMethod::Radial180, 0.25f, 0.25f},
        {UIImage::FillMethod::Radial90, 0.5f, 0.5f},      {UIImage::FillMethod::Radial90, 1, 1},
    };
    for (const Case& c : cases) {
        img->SetFillMethod(c.method);
        img->SetFillAmount(c.amount);
        EXPECT_NEAR(Area(img->Mesh()), 80 * 80 * c.share, 0.5f)
            << "method " << static_cast<int>(c.method) << " amount " << c.amount;
        // Even a triangular wedge must come out as whole quads of six vertices.
        EXPECT_EQ(img->Mesh().size() % 6, 0u);
    }
    // Radial 360 from the bottom, clockwise: the first quarter is the bottom-left quadrant.
    img->SetFillMethod(UIImage::FillMethod::Radial360);
    img->SetFillAmount(0.25f);
    for (const auto& v : img->Mesh()) EXPECT_TRUE(v.position.x <= 0 && v.position.y <= 0);
    // Turning the other way from the same starting point gives the mirrored quadrant, bottom
    // right.
    img->SetFillClockwise(false);
    for (const auto& v : img->Mesh()) EXPECT_TRUE(v.position.x >= 0 && v.position.y <= 0);
}

TEST_F(MeshTest, MeshesRebuildOnlyWhenDirtyAndModifiersRewriteThem) {
    UIImage* img = NewImage({10, 10});
    // Added before the first Step, so the first build already passes through the effect and its
    // call count can be compared with 1.
    auto* effect = img->Owner().AddComponent<Effect>();
    engine->Step();
    EXPECT_FALSE(img->IsDirty());
    uint64_t built = img->MeshRevision();
    EXPECT_EQ(effect->calls, 1);
    EXPECT_EQ(img->Mesh()[0].color, (Color{0, 0, 1, 1})) << "the effect saw and rewrote the vertices";

    engine->StepFrames(3);
    EXPECT_EQ(img->MeshRevision(), built) << "nothing dirty, nothing rebuilt";

    // Two changes before a frame must leave one queue entry and cost one rebuild, hence built + 1
    // below.
    img->SetColor({1, 0, 0, 1});
    img->SetColor({1, 0, 0, 1});
    EXPECT_EQ(engine->Service<UIUpdates>().QueuedCount(), 1u);
    engine->Step();
    EXPECT_EQ(img->MeshRevision(), built + 1);
    img->Rectangle()->SetSizeDelta({20, 10});
    EXPECT_TRUE(img->IsDirty()) << "a new size dirties the mesh";
    // The move shares a frame with the resize. If moving caused a rebuild of its own, the revision
    // could go past built + 2.
    img->Owner().SetLocalPosition({5, 5, 0});
    engine->Step();
    EXPECT_EQ(img->MeshRevision(), built + 2) << "moving needs no rebuild: meshes are local";

    effect->SetEnabled(false);
    img->SetVerticesDirty();
    // No Step runs in between, so this read does the rebuild itself, and the image's own red shows
    // instead of the effect's blue.
    EXPECT_EQ(img->Mesh()[0].color, (Color{1, 0, 0, 1})) << "a disabled effect is left out";
}

TEST_F(MeshTest, RawImageShowsItsUVRectangle) {
    UIRectangle* r = NewRect("Raw");
    r->SetSizeDelta({64, 32});
    auto* raw = r->Owner().AddComponent<RawImage>();
    Image pixels;
    pixels.width = 16, pixels.height = 8;
    pixels.rgba.assign(16 * 8 * 4, 255);
    raw->SetTexture(std::make_shared<Texture>(pixels));
    // The rectangle is x, y, width, height: u runs from 0.5 to 1 and v from 0 to 1. The native
    // size scales with it, 16 * 0.5 = 8 by 8 * 1 = 8.
    raw->SetUVRect({0.5f, 0, 0.5f, 1});
    const VertexList& m = raw->Mesh();
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].uv0, (Vec2{0.5f, 0}));
    EXPECT_EQ(m[2].uv0, (Vec2{1, 1}));
    EXPECT_EQ(raw->NativeSize(), (Vec2{8, 8}));
    EXPECT_EQ(raw->MainTexture(), raw->GetTexture());
}

// A graphic that goes away while queued leaves its place in the queue, whether it goes before
// the frame or in the middle of the rebuild (another's rebuild destroys it): the others are
// rebuilt, the gone one is not touched (ASan sees it freed).
class DestroysOnRebuild : public MeshModifier {
public:
    // Nothing happens in a rebuild until the test has set this.
    Ref<SceneObject> victim;
    void ModifyMesh(VertexList&) override {
        if (!victim) return;
        Scene& scene = Owner().GetScene();
        scene.DestroyImmediate(victim.Get());
        scene.FlushDestroyed(); // its graphic is freed now, while the rebuild goes on
    }
};

TEST_F(MeshTest, GraphicsDestroyedWhileQueuedLeaveTheQueue) {
    std::vector<UIImage*> images;
    for (int i = 0; i < 6; ++i) images.push_back(NewImage({10, 10}));
    UIUpdates& updates = engine->Service<UIUpdates>();
    EXPECT_EQ(updates.QueuedCount(), 6u);
    // Images 0, 2 and 4 go before the frame, leaving 1, 3 and 5 queued. Their pointers stay in the
    // vector but must not be used again.
    for (int i = 0; i < 6; i += 2) scene().DestroyImmediate(&images[i]->Owner());
    scene().FlushDestroyed();
    EXPECT_EQ(updates.QueuedCount(), 3u);
    // Rebuilding image 1 destroys image 5, which was queued as well. After the Step only images 1
    // and 3 may be dereferenced, and they are the two children counted at the end.
    images[1]->Owner().AddComponent<DestroysOnRebuild>()->victim = &images[5]->Owner();
    engine->Step();
    EXPECT_EQ(updates.QueuedCount(), 0u);
    EXPECT_FALSE(images[1]->IsDirty());
    EXPECT_FALSE(images[3]->IsDirty());
    EXPECT_EQ(scene().Roots().size(), 1u);
    EXPECT_EQ(canvasObject->ChildCount(), 2u);
}
