// The scripts' faces of the stencil and effect widgets: members by name, with the real VM.
#include <gtest/gtest.h>

#include "host/ui/MaskStencil.h"
#include "host/ui/UIEffect.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIRectangle.h"
#include "host/ui/UiAppFixture.h"

namespace velmor {
namespace {

using namespace velmor::platform;

// Sets up widgets in C++, drives them from Lua by their script names, and checks both sides.
// Scripts report through `note`, and Seen returns those notes joined by ";" and empties the list.
// What scripts cannot see, such as material values, is read from the C++ objects afterwards.
class WidgetLuaTest : public UiAppTest {
protected:
    SceneObject* Node(const std::string& name, SceneObject* parent, Vec2 size) {
        SceneObject* o = scene().CreateObject(name, parent);
        o->AddComponent<UIRectangle>()->SetSizeDelta(size);
        return o;
    }
};

TEST_F(WidgetLuaTest, ScriptsDriveAMaskStencil) {
    SceneObject* w = Node("Widget", nullptr, {200, 200});
    SceneObject* pieces = Node("Pieces", w, {10, 10});
    w->AddComponent<Button>();
    auto* m = w->AddComponent<MaskStencil>();
    // The parent for the pieces and the sprites below are in place before the script calls Init
    // and AddMask.
    m->maskContent = Ref<UIRectangle>(pieces->GetComponent<UIRectangle>());
    auto t = std::make_shared<Texture>(8, 8);
    for (int i = 0; i < 3; ++i)
        m->maskSprites.push_back(std::make_shared<Sprite>(t, platform::Rect{0, 0, 8, 8}, Sprite::Border{}, Vec2{0.5f, 0.5f}, 100.0f));
    Run(R"(
local m = Engine.Find("Widget"):GetComponent("MaskStencil")
m.mask_width = 50
m:Init(100, 100, 2, 2)
note(m.Mask_Scale)
note(#m.maskSprites)
m:AddMask(1)
m:SetStencil(3, 7)
note(m.stencilID .. "/" .. m.writeMask)
m.line_offset = {4, 5}
note(m.line_offset[1] .. "," .. m.line_offset[2])
)");
    // The notes in order: the mask scale, the number of sprites, the stencil id and write mask
    // from SetStencil(3, 7), and the line offset that was assigned as an array.
    EXPECT_EQ(Seen(), "2;3;3/7;4,5");
    EXPECT_EQ(m->MaskCount(), 1);
    // The id set by the script has to reach the material as well as the widget's own field.
    EXPECT_EQ(m->MaskMaterial()->GetFloat("_Stencil"), 3);
}

TEST_F(WidgetLuaTest, ScriptsDriveEffectMasksAndTheReplacementTable) {
    SceneObject* o = Node("Mask", nullptr, {100, 100});
    o->AddComponent<UIImage>();
    o->AddComponent<UIEffectMask>();
    SceneObject* c = Node("Child", o, {10, 10});
    auto* child = c->AddComponent<UIImage>();
    // The child starts with the shader that the script's table replaces, so the new name read at
    // the end proves the exchange.
    child->SetMaterial(std::make_shared<Material>("Particles/Additive"));
    Run(R"(
UIEffectBatch.SetReplaceShader("Particles/Additive", "UI/Particles/Additive")
local m = Engine.Find("Mask"):GetComponent("UIEffectMask")
note(m.StencilID)
note(m.rectTransform.width)
m:SetSortingOrder(4, 2)
note(m.baseOrder + m.offsetOrder)
m:SetMaskParam(1, 3, 0, 0, 0)
note(tostring(m:IsRaycastLocationValid(-500, -500)))
m:ResetData()
)");
    // The 100 is the mask's width, the 6 is 4 + 2 from the two sorting numbers, and false is the
    // answer for a point far outside the 100 x 100 rectangle.
    EXPECT_EQ(Seen(), "1;100;6;false");
    EXPECT_EQ(child->GetMaterial()->ShaderName(), "UI/Particles/Additive");
    // The 3 passed to SetMaskParam must show up in the child's replaced material.
    EXPECT_EQ(child->GetMaterial()->GetFloat("_StencilComp"), 3);
}

// The forms the script docs show: the replacement table filled through a batch, and a
// sorting order given as one number (the offset kept).
TEST_F(WidgetLuaTest, EffectBatchesTakeTheDocumentedCallForms) {
    SceneObject* o = Node("Batch", nullptr, {100, 100});
    // Set before the script runs: the call with one number must change the base order to 10 and
    // leave this 3 alone, giving "10+3".
    o->AddComponent<UIEffectBatch>()->offsetOrder = 3;
    SceneObject* c = Node("Child", o, {10, 10});
    auto* child = c->AddComponent<UIImage>();
    child->SetMaterial(std::make_shared<Material>("Particles/Additive"));
    Run(R"(
local batch = Engine.Find("Batch"):GetComponent("UIEffectBatch")
batch:SetReplaceShader("Particles/Additive", "UI/Particles/Additive")
batch:SetSortingOrder(10)
note(batch.baseOrder .. "+" .. batch.offsetOrder)
)");
    // This script makes no ResetData call, so a frame is stepped before the child's material is
    // read.
    engine().Step();
    EXPECT_EQ(Seen(), "10+3");
    EXPECT_EQ(child->GetMaterial()->ShaderName(), "UI/Particles/Additive");
}

// The texture is set from C++ and its width of 4 read in Lua, so the property must hand scripts a
// usable texture object.
TEST_F(WidgetLuaTest, AMaskImageShowsItsMaskTextureToScripts) {
    SceneObject* o = Node("Masked", nullptr, {100, 100});
    auto* image = o->AddComponent<MaskImage>();
    auto t = std::make_shared<Texture>(4, 4);
    image->SetMaskTex(t);
    Run(R"(
local i = Engine.Find("Masked"):GetComponent("MaskImage")
note(i.maskTex.width)
)");
    EXPECT_EQ(Seen(), "4");
}

} // namespace
} // namespace velmor
