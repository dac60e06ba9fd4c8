// Effects inside panels: sorting orders and shader swaps by a subtree walk that treats each
// object once, stencil bits by nesting depth, the hit filter and the bits given back.
#include <gtest/gtest.h>

#include "host/ui/UIEffect.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleRenderer.h"
#include "platform/input/EventSystem.h"
#include "host/ui/WidgetFixture.h"

namespace velmor {
namespace {

using namespace velmor::platform;

// Panels are built from the base fixture's nodes and plain particle objects. Batches and masks
// walk their subtree during a frame, so the orders and materials of objects below them are read
// after a step.
class EffectTest : public test::WidgetTest {
protected:
    ParticleRenderer* Particles(const std::string& name, SceneObject* parent) {
        return scene().CreateObject(name, parent)->AddComponent<ParticleRenderer>();
    }
    // A property the material lacks reads as -1, which no check here expects, so a missing
    // property fails the comparison instead of passing as 0.
    float F(const MaterialPtr& m, const char* name) { return m->GetFloat(name, -1); }
};

TEST_F(EffectTest, RenderersBelowABatchTakeItsOrderOnceAndSwapShadersByTheTable) {
    SceneObject* root = Node("Panel");
    auto* batch = root->AddComponent<UIEffectBatch>();
    // An object's order is the base plus an offset, 1 unless SetSortingOrder gives another: here
    // 10 + 1 = 11, and after SetSortingOrder(20, 5) a new object gets 20 + 5 = 25.
    batch->baseOrder = 10;
    auto* fx = Particles("fx", Node("Holder", root));
    fx->SetSharedMaterial(std::make_shared<Material>("Particles/Additive"));
    UIImage* label = ImageNode("Label", root);
    UIEffectBatch::SetReplaceShader(*engine, "Particles/Additive", "UI/Particles/Additive");
    UIEffectBatch::SetReplaceShader(*engine, "UI/Default", "UI/ui_outline");

    engine->Step();
    EXPECT_EQ(fx->SortingOrder(), 11);
    EXPECT_EQ(fx->GetMaterial()->ShaderName(), "UI/Particles/Additive");
    EXPECT_EQ(fx->SharedMaterial()->ShaderName(), "UI/Particles/Additive") << "the renderer's own instance";
    EXPECT_EQ(label->GetMaterial()->ShaderName(), "UI/ui_outline");
    EXPECT_EQ(Graphic::DefaultMaterial(*engine)->ShaderName(), "UI/Default") << "the shared default stays";

    // Treated once: later orders reach new objects only.
    batch->SetSortingOrder(20, 5);
    EXPECT_EQ(fx->SortingOrder(), 11);
    auto* late = Particles("late", root);
    engine->Step();
    EXPECT_EQ(late->SortingOrder(), 25);
    EXPECT_EQ(fx->SortingOrder(), 11);
    // The count also covers objects without a renderer, such as the batch's own panel and Holder.
    EXPECT_EQ(batch->BatchedCount(), 5u); // Panel, Holder, fx, Label, late
}

TEST_F(EffectTest, AnInactiveObjectIsTreatedOnTheFirstFrameItIsActive) {
    SceneObject* root = Node("Panel");
    root->AddComponent<UIEffectBatch>()->baseOrder = 3;
    SceneObject* off = Node("Off", root);
    off->SetActive(false);
    // fx is active itself, but its parent is not, so the walk passes over the branch without
    // marking it as treated; order 0 shows it was left alone, and the later 4 is 3 + 1.
    auto* fx = Particles("fx", off);
    engine->Step();
    EXPECT_EQ(fx->SortingOrder(), 0);
    off->SetActive(true);
    engine->Step();
    EXPECT_EQ(fx->SortingOrder(), 4);
}

TEST_F(EffectTest, ANestedBatchOwnsItsSubtree) {
    SceneObject* root = Node("Panel");
    root->AddComponent<UIEffectBatch>()->baseOrder = 10;
    SceneObject* inner = Node("Inner", root);
    auto* innerBatch = inner->AddComponent<UIEffectBatch>();
    // Far from the outer 10, so the result tells which batch did the treating: 11 comes from the
    // outer one, 51 from this one.
    innerBatch->baseOrder = 50;
    innerBatch->SetEnabled(false); // no walk of its own: what the outer one does shows
    auto* own = inner->AddComponent<MeshRenderer>();
    auto* below = Particles("fx", inner);
    engine->Step();
    EXPECT_EQ(own->SortingOrder(), 11) << "the nested component's own object is treated by the outer walk";
    EXPECT_EQ(below->SortingOrder(), 0) << "its subtree is left to it";
    innerBatch->SetEnabled(true);
    engine->Step();
    EXPECT_EQ(below->SortingOrder(), 51);
}

TEST_F(EffectTest, NestedMasksTakeOneMoreBitEachAndStencilTheirChildren) {
    SceneObject* outer = Node("Outer", nullptr, {200, 200});
    outer->AddComponent<UIImage>();
    auto* outerMask = outer->AddComponent<UIEffectMask>();
    SceneObject* inner = Node("Inner", outer, {100, 100});
    inner->AddComponent<UIImage>();
    auto* innerMask = inner->AddComponent<UIEffectMask>();
    UIImage* child = ImageNode("Child", inner);
    auto* fx = Particles("fx", inner);
    UIImage* outerChild = ImageNode("OuterChild", outer);
    engine->Step();

    EXPECT_EQ(outerMask->StencilID(), 1);
    // A nested mask's id holds the bits of the masks around it plus one of its own: the outer id
    // is 1, binary 01, and the inner mask adds 2 to get 3, binary 11.
    EXPECT_EQ(innerMask->StencilID(), 3);
    const MaterialPtr& om = outerMask->MaskGraphicMaterial();
    EXPECT_EQ(om->ShaderName(), "UI/stencil_mask_bottom");
    EXPECT_EQ(outer->GetComponent<UIImage>()->GetMaterial(), om);
    EXPECT_EQ(F(om, "_Stencil"), 1);
    EXPECT_EQ(F(om, "_StencilComp"), 1);
    EXPECT_EQ(F(om, "_StencilOpFail"), 2);
    EXPECT_EQ(F(om, "_StencilWriteMask"), 1);
    // The read mask is the inner mask's own bit, 3 without the outer 1, whereas the write mask is
    // its whole id.
    EXPECT_EQ(F(innerMask->MaskGraphicMaterial(), "_StencilReadMask"), 2) << "set by the outer mask's walk";
    EXPECT_EQ(F(innerMask->MaskGraphicMaterial(), "_StencilWriteMask"), 3);

    // A UI image and a particle renderer below the same mask get the same values. The write mask
    // of 0 lets them be tested against the stencil without changing it.
    for (const MaterialPtr& m : {child->GetMaterial(), fx->GetMaterial()}) {
        EXPECT_EQ(F(m, "_Stencil"), 3);
        EXPECT_EQ(F(m, "_StencilComp"), 3);
        EXPECT_EQ(F(m, "_StencilOp"), 0);
        EXPECT_EQ(F(m, "_StencilWriteMask"), 0);
        EXPECT_EQ(F(m, "_StencilReadMask"), 3);
    }
    EXPECT_EQ(F(outerChild->GetMaterial(), "_Stencil"), 1);
    EXPECT_NE(child->GetMaterial(), Graphic::DefaultMaterial(*engine)) << "a copy of its own";
    EXPECT_FALSE(Graphic::DefaultMaterial(*engine)->HasProperty("_Stencil"));
}

TEST_F(EffectTest, BitsRunOutAfterEightMasksAndComeBackAtDestruction) {
    std::vector<UIEffectMask*> masks;
    SceneObject* parent = nullptr;
    // Each mask is made inside the one before, so the ids grow by a bit per level: 1, 3, 7 and so
    // on to 255 for i = 7. No frame is stepped, because the bit is taken when the component is
    // added.
    for (int i = 0; i < 9; ++i) {
        parent = Node("Mask" + std::to_string(i), parent);
        parent->AddComponent<UIImage>();
        masks.push_back(parent->AddComponent<UIEffectMask>());
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(masks[i]->StencilID(), float((1 << (i + 1)) - 1)) << i;
    EXPECT_EQ(masks[7]->StencilID(), 255);
    EXPECT_EQ(Count("Too Much Effect Mask"), 1);
    EXPECT_FALSE(masks[8]->HoldsBit());
    EXPECT_FALSE(masks[8]->MaskGraphicMaterial()->HasProperty("_Stencil"));
    EXPECT_EQ(UIEffectBatch::State(*engine).accuStencilIDBit, 8);

    // The deepest masks go first, since destroying an outer one would take the masks nested in it
    // along.
    scene().DestroyImmediate(&masks[8]->Owner());
    EXPECT_EQ(UIEffectBatch::State(*engine).accuStencilIDBit, 8) << "the ninth held no bit";
    scene().DestroyImmediate(&masks[7]->Owner());
    EXPECT_EQ(UIEffectBatch::State(*engine).accuStencilIDBit, 7);
    // A child of the seventh mask, whose id is 127; adding the freed bit 128 gives 255 again.
    SceneObject* again = Node("Again", &masks[6]->Owner());
    again->AddComponent<UIImage>();
    EXPECT_EQ(again->AddComponent<UIEffectMask>()->StencilID(), 255) << "the bit given back is taken again";
}

TEST_F(EffectTest, TheBitCounterAndTheTableBelongToTheApplication) {
    Node("M")->AddComponent<UIEffectMask>();
    UIEffectBatch::SetReplaceShader(*engine, "A", "B");
    // Declared before the second engine, so it is destroyed after it and the directory lasts as
    // long as the engine that uses it.
    test::TempDir other;
    Engine second(Options(other, 100, 100));
    EXPECT_EQ(UIEffectBatch::State(second).accuStencilIDBit, 0);
    EXPECT_TRUE(UIEffectBatch::State(second).replaceShader.empty());
    SceneObject* o = second.GetScene().CreateObject("M");
    o->AddComponent<UIRectangle>();
    EXPECT_EQ(o->AddComponent<UIEffectMask>()->StencilID(), 1);
}

TEST_F(EffectTest, SetMaskParamTreatsEveryObjectAgainWithTheNewValues) {
    SceneObject* m = Node("Mask");
    m->AddComponent<UIImage>();
    auto* mask = m->AddComponent<UIEffectMask>();
    UIImage* child = ImageNode("Child", m);
    engine->Step();
    // Holding the old material keeps its address in use, so a new copy cannot land at the same
    // place and make the inequality below fail.
    MaterialPtr first = child->GetMaterial();
    // No step follows: the child's material is already new when the call returns. The child's read
    // mask and the mask graphic's write mask both follow the id 5, not the two 9s.
    mask->SetMaskParam(5, 6, 2, 9, 9);
    EXPECT_NE(child->GetMaterial(), first) << "a fresh copy";
    EXPECT_EQ(F(child->GetMaterial(), "_Stencil"), 5);
    EXPECT_EQ(F(child->GetMaterial(), "_StencilComp"), 6);
    EXPECT_EQ(F(child->GetMaterial(), "_StencilOp"), 2);
    EXPECT_EQ(F(child->GetMaterial(), "_StencilReadMask"), 5);
    EXPECT_EQ(F(mask->MaskGraphicMaterial(), "_Stencil"), 5);
    EXPECT_EQ(F(mask->MaskGraphicMaterial(), "_StencilWriteMask"), 5);
}

TEST_F(EffectTest, PointsOutsideTheMaskRectangleMissWhileItIsEnabled) {
    // The rectangle covers x 150 to 250 and y 100 to 200, so (200, 150) is inside and (20, 20)
    // outside.
    SceneObject* m = Node("Mask", nullptr, {100, 100}); // centred on the 400 x 300 screen
    auto* mask = m->AddComponent<UIEffectMask>();
    engine->Step();
    EXPECT_EQ(mask->rectTransform(), m->GetComponent<UIRectangle>());
    EXPECT_TRUE(mask->IsRaycastLocationValid({200, 150}, canvas));
    EXPECT_FALSE(mask->IsRaycastLocationValid({20, 20}, canvas));
    mask->SetEnabled(false);
    EXPECT_TRUE(mask->IsRaycastLocationValid({20, 20}, canvas));
}

TEST_F(EffectTest, TheInputLayerDropsHitsOnChildrenOutsideTheMask) {
    SceneObject* m = Node("Mask", nullptr, {100, 100});
    m->AddComponent<UIEffectMask>();
    // Wide covers x 50 to 350 and y 50 to 250. (90, 150) lies in it but left of the mask, which
    // starts at x 150; (200, 230) lies in it but above the mask's top at y 200.
    ImageNode("Wide", m, {300, 200}); // reaches past the mask on every side
    engine->Step();
    EventSystem& events = engine->Service<EventSystem>();
    RaycastHit inside = events.Raycast({200, 150});
    ASSERT_TRUE(inside.object);
    EXPECT_EQ(inside.object->Name(), "Wide");
    RaycastHit outside = events.Raycast({90, 150});
    // The hit may be empty or fall on another object, so the check rules out Wide and nothing
    // else.
    EXPECT_FALSE(outside.object && outside.object->Name() == "Wide");
    // The mask's rectangle is read at each test: widened, it lets the point through at once.
    m->GetComponent<UIRectangle>()->SetSizeDelta({300, 100});
    RaycastHit widened = events.Raycast({90, 150});
    ASSERT_TRUE(widened.object);
    EXPECT_EQ(widened.object->Name(), "Wide");
    RaycastHit above = events.Raycast({200, 230}); // inside Wide, above the mask
    EXPECT_FALSE(above.object && above.object->Name() == "Wide");
    m->GetComponent<UIEffectMask>()->SetEnabled(false);
    RaycastHit unmasked = events.Raycast({200, 230});
    ASSERT_TRUE(unmasked.object);
    EXPECT_EQ(unmasked.object->Name(), "Wide") << "a disabled mask filters nothing";
}

} // namespace
} // namespace velmor
