// Every member of the scripts' faces that takes a vector, size, point or colour takes it as a
// Vector2 .. Color value, a table with the fields, an array, or (as before) its numbers.
#include <gtest/gtest.h>

#include <functional>

#include "host/ui/MaskStencil.h"
#include "host/ui/UIEffect.h"
#include "host/ui/UiAppFixture.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {
namespace {

using namespace platform;

// The four ways to write (1, 2[, 3[, 4]]) for a member taking `n` numbers.
std::vector<std::string> Forms(const char* type, int n) {
    // For "Vector2" and 2 the results are "Vector2.New(1, 2)", "{x = 1, y = 2}", "{1, 2}" and "1,
    // 2". Only a colour uses the channel names.
    const char* keys[] = {"x", "y", "z", "w"};
    const char* channels[] = {"r", "g", "b", "a"};
    const bool colour = std::string(type) == "Color";
    std::string numbers, named;
    for (int i = 0; i < n; ++i) {
        numbers += (i ? ", " : "") + std::to_string(i + 1) + "";
        named += std::string(i ? ", " : "") + (colour ? channels[i] : keys[i]) + " = " + std::to_string(i + 1);
    }
    // The last form has no brackets, so it works only inside a call's argument list and not as a
    // value to assign.
    return {std::string(type) + ".New(" + numbers + ")", "{" + named + "}", "{" + numbers + "}", numbers};
}

// One row of the member table: the script call to make and the C++ getter that shows what arrived.
// `read` has to return exactly `count` floats in the order they were passed.
struct Member {
    const char* call; // with %s where the vector goes
    const char* type;
    int count;
    std::function<std::vector<float>(SceneObject&)> read; // what the call set
};

class VectorMembersTest : public UiAppTest {
protected:
    void SetUp() override {
        UiAppTest::SetUp();
        o = scene().CreateObject("Target");
        o->AddComponent<UIRectangle>()->SetSizeDelta({200, 200});
        o->AddComponent<UIImage>();
        o->AddComponent<ScrollView>();
        // These are Lua globals on purpose, since every later Run is a separate chunk and would
        // not see locals.
        Run(R"(target = Engine.Find("Target"); rect = target:GetComponent("UIRectangle")
image = target:GetComponent("Image"); scroll = target:GetComponent("ScrollView"))");
    }
    // Puts each written form into the call, runs it and expects 1, 2 and so on up to `count` from
    // the getter. The call text must contain "%s": without it the find fails and replace throws.
    void CallWithEachForm(const Member& m) {
        for (const std::string& form : Forms(m.type, m.count)) {
            std::string call = m.call;
            call.replace(call.find("%s"), 2, form);
            Run(call);
            std::vector<float> expected;
            // Small whole numbers are exact as floats, so the vectors can be compared without a
            // tolerance.
            for (int i = 0; i < m.count; ++i) expected.push_back(static_cast<float>(i + 1));
            EXPECT_EQ(m.read(*o), expected) << call;
        }
    }
    SceneObject* o = nullptr;
};

// The overloads flatten each vector type to a list of floats, so that one comparison serves two,
// three and four numbers alike.
std::vector<float> Of(Vec2 v) { return {v.x, v.y}; }
std::vector<float> Of(Vec3 v) { return {v.x, v.y, v.z}; }
std::vector<float> Of(Color c) { return {c.r, c.g, c.b, c.a}; }
UIRectangle& Rect(SceneObject& o) { return *o.GetComponent<UIRectangle>(); }

TEST_F(VectorMembersTest, EachMemberTakesEachForm) {
    const Member members[] = {
        {"rect:SetAnchoredPosition(%s)", "Vector2", 2, [](SceneObject& t) { return Of(Rect(t).AnchoredPosition()); }},
        {"rect:SetAnchorMin(%s)", "Vector2", 2, [](SceneObject& t) { return Of(Rect(t).AnchorMin()); }},
        {"rect:SetAnchorMax(%s)", "Vector2", 2, [](SceneObject& t) { return Of(Rect(t).AnchorMax()); }},
        {"rect:SetPivot(%s)", "Vector2", 2, [](SceneObject& t) { return Of(Rect(t).Pivot()); }},
        {"rect:SetSizeDelta(%s)", "Vector2", 2, [](SceneObject& t) { return Of(Rect(t).SizeDelta()); }},
        {"scroll:SetVelocity(%s)", "Vector2", 2, [](SceneObject& t) { return Of(t.GetComponent<ScrollView>()->Velocity()); }},
        {"target:SetLocalPosition(%s)", "Vector3", 3, [](SceneObject& t) { return Of(t.LocalPosition()); }},
        {"target:SetPosition(%s)", "Vector3", 3, [](SceneObject& t) { return Of(t.Position()); }},
        {"target:SetLocalScale(%s)", "Vector3", 3, [](SceneObject& t) { return Of(t.LocalScale()); }},
        {"image:SetColor(%s)", "Color", 4, [](SceneObject& t) { return Of(t.GetComponent<UIImage>()->GetColor()); }},
    };
    for (const Member& m : members) CallWithEachForm(m);
}

// Components left out are filled in by meaning: a scale's z and a colour's alpha become 1, a
// position's z becomes 0.
TEST_F(VectorMembersTest, TheShortNumberFormsKeepTheirDefaults) {
    Run("target:SetLocalScale(2, 3); image:SetColor(0.5, 0.5, 0.5)");
    EXPECT_EQ(Of(o->LocalScale()), (std::vector<float>{2, 3, 1}));
    EXPECT_EQ(Of(o->GetComponent<UIImage>()->GetColor()), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
    Run("target:SetLocalPosition(4, 5)");
    EXPECT_EQ(Of(o->LocalPosition()), (std::vector<float>{4, 5, 0}));
}

TEST_F(VectorMembersTest, PointsOfTheUIAndInput) {
    for (const std::string& p : Forms("Vector2", 2)) {
        EXPECT_EQ(Run("return tostring(rect:ContainsScreenPoint(" + p + "))"), "true") << p; // inside the 200 x 200
        // The target was created without a canvas, so nothing is found here although the point (1,
        // 2) lies inside its rectangle.
        EXPECT_EQ(Run("return tostring(Input.ObjectAt(" + p + "))"), "nil") << p;
        Run("Input.Press(" + p + ")");
        // The press and the release each get a frame of their own before the pointer state is
        // read.
        engine().Step();
        EXPECT_EQ(Run("return tostring(Input.IsPointerDown())"), "true") << p;
        Run("Input.Release(" + p + ")");
        engine().Step();
        EXPECT_EQ(Run("return tostring(Input.IsPointerDown())"), "false") << p;
    }
    auto* mask = o->AddComponent<UIEffectMask>();
    mask->SetEnabled(false); // a disabled mask lets every point through
    Run("mask = target:GetComponent('UIEffectMask')");
    for (const std::string& p : Forms("Vector2", 2))
        EXPECT_EQ(Run("return tostring(mask:IsRaycastLocationValid(" + p + "))"), "true") << p;
    // A nil after the numbers must be accepted too, without upsetting how the point is read.
    EXPECT_EQ(Run("return tostring(mask:IsRaycastLocationValid(1, 2, nil))"), "true");
    EXPECT_TRUE(Logged(LogType::Exception).empty());
}

// At 1/64 s a frame, a tween of 0.25 s takes 16 frames, and 20 leave a margin. The reset before
// each form makes sure that the result comes from this tween and not from the previous one. The
// end value is compared exactly, so the tween must land on its target.
TEST_F(VectorMembersTest, TweensTakeTheirTargetAsAVector) {
    for (const std::string& p : Forms("Vector3", 3)) {
        Run("target:SetLocalPosition(0, 0, 0); Tween.LocalMove(target, " + p + ", 0.25)");
        engine().StepFrames(20);
        EXPECT_EQ(Of(o->LocalPosition()), (std::vector<float>{1, 2, 3})) << p;
        Run("target:SetLocalScale(1, 1, 1); Tween.Scale(target, " + p + ", 0.25)");
        engine().StepFrames(20);
        EXPECT_EQ(Of(o->LocalScale()), (std::vector<float>{1, 2, 3})) << p;
    }
}

TEST_F(VectorMembersTest, TheStencilsPieceSizeAndLineOffset) {
    auto* m = o->AddComponent<MaskStencil>();
    // The positions from this C++ call are the reference for the script calls; a 2 by 2 grid gives
    // four of them. Width and height differ, so that a mix-up of the two can show.
    m->Init({100, 50}, 2, 2);
    const auto expected = m->MaskPositions();
    ASSERT_EQ(expected.size(), 4u);
    Run("stencil = target:GetComponent('MaskStencil')");
    for (const char* size : {"Vector2.New(100, 50)", "{100, 50}", "{x = 100, y = 50}", "100, 50"}) {
        Run(std::string("stencil:Init(") + size + ", 2, 2)");
        EXPECT_EQ(m->MaskPositions(), expected) << size;
    }
    // pcall hands the error back as a value, and only part of it is searched for, so text around
    // the message does not matter.
    EXPECT_NE(Run("local ok, e = pcall(function() stencil:Init() end); return e").find("invalid arguments to method: MaskStencil.Init"),
              std::string::npos);
    // An assignment takes a single value, so the form with bare numbers is missing here.
    for (const char* offset : {"Vector2.New(3, 4)", "{3, 4}", "{x = 3, y = 4}"}) {
        Run(std::string("stencil.line_offset = ") + offset);
        EXPECT_EQ(Of(m->line_offset), (std::vector<float>{3, 4})) << offset;
    }
    // The value read back answers both to an index and to a field name, and prints with two
    // decimals.
    EXPECT_EQ(Run("local v = stencil.line_offset; return tostring(v) .. ' ' .. v[1] .. ' ' .. v.y"), "(3.00, 4.00) 3 4");
}

} // namespace
} // namespace velmor
