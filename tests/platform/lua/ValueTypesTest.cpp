// Vectors and colours as script values: the Vector2 .. Quaternion types themselves, and how
// a bound member takes them (one value, a table with the fields, an array, or the numbers)
// and gives them back.
#include "LuaTestSupport.h"
#include "platform/engine/Vector.h"

namespace velmor::test {
namespace {

using platform::Color;
using platform::Vec2;
using platform::Vec3;

// Checks the vector and colour types first inside the scripts, where expressions are compared as
// display text, and then across the border to C++. For the second part a fixture binds the methods
// of `W` to lambdas that store their arguments in its member `w`. Tests call from Lua and read
// `w`, or fill `w` and read it back from Lua.
class ValueTypesTest : public LuaStateTest {};

TEST_F(ValueTypesTest, ConstructArithmeticAndComparison) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Comparing text with fixed decimals keeps float rounding out of the results. In the Lerp row,
    // 0.25 of the way to (4, 8) is (1, 2), while a factor of 3 is held at 1 and gives (1, 1).
    // Euler(0, 90, 0) turns forward, (0, 0, 1), into (1, 0, 0).
    const Case cases[] = {
        {"tostring(Vector2.New(3, 4))", "(3.00, 4.00)"},
        {"tostring(Vector2(1, 2) + Vector2.one)", "(2.00, 3.00)"},
        {"tostring(Vector2(3, 4) - Vector2(1, 1))", "(2.00, 3.00)"},
        {"tostring(Vector2(3, 4) * 2) .. tostring(2 * Vector2(3, 4))", "(6.00, 8.00)(6.00, 8.00)"},
        {"tostring(Vector2(3, 4) / 2) .. tostring(-Vector2(3, 4))", "(1.50, 2.00)(-3.00, -4.00)"},
        {"tostring(Vector2(3, 4) == Vector2.New(3, 4)) .. tostring(Vector2(3, 4) == Vector2(4, 3))", "truefalse"},
        {"Vector2(3, 4):Magnitude() .. ' ' .. Vector2(3, 4).magnitude .. ' ' .. Vector2(3, 4).sqrMagnitude", "5 5 25"},
        {"Vector2.Distance(Vector2.zero, Vector2(3, 4)) .. ' ' .. Vector2.Dot(Vector2(1, 2), Vector2(3, 4))", "5 11"},
        {"tostring(Vector2.Lerp(Vector2.zero, Vector2(4, 8), 0.25)) .. tostring(Vector2.Lerp(Vector2.zero, Vector2.one, 3))",
         "(1.00, 2.00)(1.00, 1.00)"},
        {"tostring(Vector2.Normalize(Vector2(3, 4))) .. tostring(Vector2(0, 0).normalized)", "(0.60, 0.80)(0.00, 0.00)"},
        {"local v = Vector2(1, 2); return v[1] .. v[2] .. v.x .. v.y", "1212"},
        {"local z = Vector2.zero; z.x = 5; return tostring(Vector2.zero)", "(0.00, 0.00)"}, // constants are fresh
        {"tostring(Vector3.up) .. tostring(Vector3.forward) .. tostring(Vector3.New(1, 2))", "(0.00, 1.00, 0.00)(0.00, 0.00, 1.00)(1.00, 2.00, 0.00)"},
        {"tostring(Vector3.Cross(Vector3.right, Vector3.up))", "(0.00, 0.00, 1.00)"},
        {"tostring(Vector4.New(1, 2, 3, 4) + Vector4.one)", "(2.00, 3.00, 4.00, 5.00)"},
        {"tostring(Color.white) .. tostring(Color.New(1, 0, 0))", "RGBA(1.000, 1.000, 1.000, 1.000)RGBA(1.000, 0.000, 0.000, 1.000)"},
        {"tostring(Color.Lerp(Color.black, Color.white, 0.5))", "RGBA(0.500, 0.500, 0.500, 1.000)"},
        {"tostring(Quaternion.Euler(0, 90, 0) * Vector3.forward)", "(1.00, 0.00, 0.00)"},
        {"tostring(Quaternion.identity * Quaternion.Euler(90, 0, 0) * Vector3.up)", "(0.00, 0.00, 1.00)"},
        {"local x, y = Vector2(7, 8):Get(); return x + y", "15"},
    };
    for (const Case& c : cases) {
        std::string code = c.expression;
        // Searching backwards from position 0 tests for a prefix. Rows that start with "local"
        // bring their own return, and "return local" would not compile.
        if (code.rfind("local", 0) != 0) code = "return " + code;
        auto results = Exec(code);
        ASSERT_FALSE(results.empty()) << c.expression;
        EXPECT_EQ(results[0].ToDisplayString(), c.expected) << c.expression;
    }
}

struct Widget {
    Vec2 size;
    int rows = 0;
    Color color;
    Vec3 position;
    Vec2 offset;
};

class ValueParametersTest : public LuaStateTest {
protected:
    ValueParametersTest() {
        // The registry object is needed only while binding. The lambdas hold `this`, so they may
        // be called only as long as the fixture lives.
        lua::Registry r(state);
        r.Library("", "W")
            .Method("Init", [this](Vec2 size, int rows) { w.size = size, w.rows = rows; })
            .Method("Tap", [this](Vec2 p, int rows) { w.size = p, w.rows = rows; }, lua::Defaults(7))
            .Method("Tint", [this](Color c) { w.color = c; })
            .Method("Move", [this](Vec3 p) { w.position = p; })
            .Method("Size", [this] { return w.size; });
        // Widgets made by scripts are objects of their own, separate from `w`.
        r.Class<Widget>("", "Widget").Constructor<>().Property("offset", &Widget::offset);
    }
    Widget w;
};

TEST_F(ValueParametersTest, AVectorParameterTakesAValueATableAnArrayOrItsNumbers) {
    // All six spellings mean the same call. Given as numbers, the vector uses up two script
    // arguments, so in (100, 50, 2) the third one becomes `rows`.
    for (const char* call : {"W.Init(Vector2.New(100, 50), 2)", "W.Init({x = 100, y = 50}, 2)", "W.Init({100, 50}, 2)",
                             "W.Init(100, 50, 2)", "W.Tap(Vector2(100, 50), 2)", "W.Tap(100, 50, 2)"}) {
        // Resets the target, so a call that stored nothing cannot pass on the values of the one
        // before.
        w = {};
        Exec(call);
        EXPECT_EQ(w.size, (Vec2{100, 50})) << call;
        EXPECT_EQ(w.rows, 2) << call;
    }
    // Both numbers go to the vector, which leaves `rows` to its default of 7.
    Exec("W.Tap(1, 2)");
    EXPECT_EQ(w.rows, 7) << "a default after a vector given as numbers";
    Exec("W.Tap({3, 4})");
    EXPECT_EQ(w.size, (Vec2{3, 4}));
    EXPECT_EQ(w.rows, 7);

    Exec("W.Tint(Color.red)");
    EXPECT_EQ(w.color, (Color{1, 0, 0, 1}));
    Exec("W.Tint(0, 1, 0)");
    EXPECT_EQ(w.color, (Color{0, 1, 0, 1})) << "alpha 1 when left out";
    Exec("W.Tint({r = 0, g = 0, b = 1, a = 0.5})");
    EXPECT_EQ(w.color, (Color{0, 0, 1, 0.5f}));
    Exec("W.Move(Vector3.New(1, 2, 3))");
    EXPECT_EQ(w.position, (Vec3{1, 2, 3}));
}

TEST_F(ValueParametersTest, WrongFormsAreRefusedWithTheMembersError) {
    // In Init(100, 2) the vector takes both numbers and `rows`, which has no default there, gets
    // none; with four numbers one is left over. A string is not read as a number, and a vector
    // given as numbers needs all of them, apart from a colour's alpha.
    for (const char* call : {"W.Init(100, 2)", "W.Init({}, 2)", "W.Init({x = 1}, 2)", "W.Init(Vector2.New(1, 2))",
                             "W.Init(1, 2, 3, 4)", "W.Init('1', 2, 3)", "W.Tint(1, 1)", "W.Move(1, 2)"}) {
        EXPECT_NE(ErrorOf(call).find("invalid arguments to method: W."), std::string::npos) << call;
    }
}

TEST_F(ValueParametersTest, VectorsComeBackAsValues) {
    w.size = {4, 5};
    // If the metatable is not Vector2, the `and` yields false and no sum. Otherwise x is 4 and
    // index 2, counted from 1, is the 5.
    EXPECT_EQ(Eval("getmetatable(W.Size()) == Vector2 and W.Size().x + W.Size()[2]").AsNumber(), 9);
    EXPECT_EQ(Eval("(W.Size() + Vector2.one).y").AsNumber(), 6);
    // `wd` is a global so that the separate chunks below can reach it. The plain table is
    // converted on assignment, and reading the property gives a Vector2 with its own text form.
    Exec("wd = Widget.New(); wd.offset = {x = 2, y = 3}");
    EXPECT_EQ(Eval("tostring(wd.offset)").AsString(), "(2.00, 3.00)");
    Exec("wd.offset = Vector2(5, 6)");
    EXPECT_EQ(Eval("wd.offset.x + wd.offset[2]").AsNumber(), 11);
}

} // namespace
} // namespace velmor::test
