/*
 * Checks text layout at two levels: the TextGenerator's quads, one for each character, and the
 * mesh that Text builds for drawing. Most tests create a label with NewText, run Generate with
 * that label's current settings, and measure single characters with Quad. Characters that draw
 * nothing still keep an empty quad, so an index into the string is also an index into the quads as
 * long as the text is ASCII. Coordinates start at the middle of the rectangle and y points up.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "UITestSupport.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/Text.h"

using namespace velmor::platform;
using velmor::test::CanvasTest;

namespace {

struct Box {
    float x0, y0, x1, y1;
    // Both extents must be zero, so a quad that is flat in one direction only does not count as
    // empty.
    bool Empty() const { return x0 == x1 && y0 == y1; }
};

class TextTest : public CanvasTest {
protected:
    // The label is centred on its origin: a width of 80 runs from x = -40 to 40.
    Text* NewText(const std::string& s, Vec2 size) {
        UIRectangle* r = NewRect("Label");
        r->SetSizeDelta(size);
        Text* t = r->Owner().AddComponent<Text>();
        t->SetText(s);
        t->SetFontSize(20);
        return t;
    }
    // The bounding box of character quad i of the generator's output.
    static Box Quad(const TextGenerator& g, size_t i) {
        const auto& v = g.Verts();
        // The bounds start inside out, so the first vertex replaces them all. Character 2, for
        // example, reads vertices 8 to 11; i must be below Verts().size() / 4.
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (size_t k = i * 4; k < i * 4 + 4; ++k) {
            b.x0 = std::min(b.x0, v[k].position.x), b.x1 = std::max(b.x1, v[k].position.x);
            b.y0 = std::min(b.y0, v[k].position.y), b.y1 = std::max(b.y1, v[k].position.y);
        }
        return b;
    }
    // Lays out s with a new generator, taking only the settings and size from t. The string may
    // therefore differ from the label's own text, and a setting changed on t shows up in the next
    // call.
    TextGenerator Generate(const Text& t, const std::string& s) {
        TextGenerator g(engine->Service<FontLibrary>());
        EXPECT_TRUE(g.Populate(s, t.GetGenerationSettings(t.Rectangle()->Size())));
        return g;
    }
};

} // namespace

TEST_F(TextTest, OneQuadPerCharacterAndSixVerticesEachInTheMesh) {
    Text* t = NewText("Hi you", {300, 40});
    TextGenerator g = Generate(*t, t->GetText());
    ASSERT_EQ(g.Verts().size(), (6u + 1) * 4) << "every character and the trailing quad";
    EXPECT_TRUE(Quad(g, 2).Empty()) << "a space draws nothing";
    Box h = Quad(g, 0), i = Quad(g, 1);
    EXPECT_FALSE(h.Empty());
    EXPECT_LT(h.x1, i.x1);
    EXPECT_LE(h.y1, 150 + 20) << "inside the rectangle's top (the text is upper-left aligned)";
    // The mesh uses six vertices per character where the generator has four. The space keeps its
    // place, but the trailing quad is left out.
    EXPECT_EQ(t->Mesh().size(), 6u * 6);
    EXPECT_NE(t->MainTexture(), nullptr);
    // Pixel snapping at one pixel per unit: glyph corners sit on whole pixels.
    for (const auto& v : g.Verts()) EXPECT_EQ(v.position.x, std::round(v.position.x));
    // Each coordinate goes to the nearest whole pixel: 1.4 down to 1 and 2.6 up to 3.
    EXPECT_EQ(t->PixelAdjustPoint({1.4f, 2.6f}), (Vec2{1, 3}));
}

TEST_F(TextTest, CharactersAreCodePointsAndEachBadByteIsOne) {
    // starts holds the byte offset at which each character begins. In the first case the
    // characters take 1, 2, 3 and 4 bytes, which gives 0, 1, 3 and 6; in a broken sequence each
    // byte becomes a character of its own.
    struct Case {
        const char* what;
        std::string text;
        std::vector<size_t> starts;
    };
    const Case cases[] = {
        {"one to four bytes", "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x99\x82", {0, 1, 3, 6}},
        {"a sequence broken by a letter", "\xe2\x82x", {0, 1, 2}},
        {"a sequence cut short by the end", "a\xe2\x82", {0, 1, 2}},
        {"stray bytes", "\xff\xfe<", {0, 1, 2}},
        {"empty", "", {}},
    };
    Text* t = NewText("", {300, 40});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CharacterByteOffsets(c.text), c.starts);
        // Empty text still yields the trailing quad, so its count is 1.
        EXPECT_EQ(Generate(*t, c.text).CharacterCount(), c.starts.size() + 1) << "one quad each and the trailing one";
    }
}

TEST_F(TextTest, WrapsAtSpacesAndTruncatesLinesThatDoNotFit) {
    Text* t = NewText("alpha beta gamma", {80, 200});
    TextGenerator g = Generate(*t, t->GetText());
    EXPECT_EQ(g.LineCount(), 3);
    // Characters 0, 6 and 11 are the first letters of the three words; the spaces at 5 and 10
    // count as characters too.
    Box a = Quad(g, 0), b = Quad(g, 6), c = Quad(g, 11);
    // Since y points up, a lower line has smaller values. The slack of 5 allows for letters that
    // reach above or below their line.
    EXPECT_GT(a.y0, b.y1 - 5) << "beta on the second line";
    EXPECT_GT(b.y0, c.y1 - 5);
    EXPECT_NEAR(a.x0, b.x0, 2) << "each line starts at the left edge";
    // The right edge is at 80 / 2 = 40, with half a unit of tolerance.
    for (size_t k = 0; k < 16; ++k) EXPECT_LE(Quad(g, k).x1, 40.5f) << "inside the width, character " << k;

    t->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    EXPECT_EQ(Generate(*t, t->GetText()).LineCount(), 1);

    t->SetHorizontalOverflow(HorizontalWrapMode::Wrap);
    // A height of 30 has room for one line at font size 20 but not for two.
    t->Rectangle()->SetSizeDelta({80, 30});
    TextGenerator cut = Generate(*t, t->GetText());
    EXPECT_EQ(cut.LineCount(), 1) << "lines below the rectangle are cut off";
    EXPECT_TRUE(Quad(cut, 6).Empty());

    t->SetText("a\nb");
    TextGenerator two = Generate(*t, "a\nb");
    // The rectangle is still 30 high, so the second line is only counted once vertical overflow is
    // allowed.
    t->SetVerticalOverflow(VerticalWrapMode::Overflow);
    EXPECT_EQ(Generate(*t, "a\nb").LineCount(), 2) << "a hard break";
}

TEST_F(TextTest, AlignmentPlacesLinesInTheRectangle) {
    Text* t = NewText("ab", {200, 100});
    t->SetAlignment(TextAnchor::LowerRight);
    TextGenerator g = Generate(*t, "ab");
    Box b = Quad(g, 1);
    // The 200 x 100 rectangle reaches from -100 to 100 across and from -50 to 50 in height, so the
    // lower right corner is at (100, -50).
    EXPECT_NEAR(b.x1, 100, 3) << "right edge";
    EXPECT_GT(b.y0, -52);
    EXPECT_LT(b.y0, -35) << "near the bottom";
    t->SetAlignment(TextAnchor::MiddleCenter);
    TextGenerator m = Generate(*t, "ab");
    // The middle of the pair, from the left edge of a to the right edge of b, should fall on the
    // rectangle's centre.
    float mid = (Quad(m, 0).x0 + Quad(m, 1).x1) / 2;
    EXPECT_NEAR(mid, 0, 2);
}

TEST_F(TextTest, RichTextColoursSizesAndQuads) {
    Text* t = NewText("", {400, 100});
    // A green base colour differs from the red tag, so each check shows where a character's colour
    // came from.
    t->SetColor({0, 1, 0, 1});
    const std::string s = "<color=#ff0000>R</color>G<size=40>B</size>b<quad size=30 x=0.5 y=0.25 width=0.25 height=0.5/>!";
    t->SetText(s);
    TextGenerator g = Generate(*t, s);
    // Characters: 15 of the colour tag, R at 15, 8 of the closing tag, G at 24, ...
    for (size_t k = 0; k < 15; ++k) EXPECT_TRUE(Quad(g, k).Empty()) << k;
    const auto& v = g.Verts();
    EXPECT_EQ(v[15 * 4].color, (Color{1, 0, 0, 1}));
    EXPECT_FALSE(g.TakesBaseColor()[15]);
    EXPECT_TRUE(g.TakesBaseColor()[24]);
    size_t big = s.find("B");
    // The font size doubles from 20 to 40. The factor of 1.5 leaves room for the two letters
    // having different shapes.
    EXPECT_GT(Quad(g, big).y1 - Quad(g, big).y0, 1.5f * (Quad(g, 24).y1 - Quad(g, 24).y0))
        << "B at size 40 is taller than G at 20";
    size_t quad = s.find("<quad");
    Box q = Quad(g, quad);
    // The quad is 30 units both ways because size alone sets it. The tag's width and height apply
    // to the texture coordinates, which run from (0.5, 0.25) to (0.5 + 0.25, 0.25 + 0.5).
    EXPECT_FLOAT_EQ(q.x1 - q.x0, 30);
    EXPECT_FLOAT_EQ(q.y1 - q.y0, 30);
    EXPECT_EQ(v[quad * 4].uv0, (Vec2{0.5f, 0.25f}));
    EXPECT_EQ(v[quad * 4 + 2].uv0, (Vec2{0.75f, 0.75f}));
    EXPECT_TRUE(Quad(g, quad + 1).Empty()) << "the rest of the tag draws nothing";
    EXPECT_GE(Quad(g, s.size() - 1).x0, q.x1) << "the pen moved past the quad";

    // In the mesh the base colour is the graphic's colour; tagged characters keep theirs.
    const VertexList& mesh = t->Mesh();
    EXPECT_EQ(mesh[15 * 6].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(mesh[24 * 6].color, (Color{0, 1, 0, 1}));

    t->SetSupportRichText(false);
    TextGenerator plain = Generate(*t, "<b>x</b>");
    EXPECT_FALSE(Quad(plain, 0).Empty()) << "without rich text a tag is text";
    t->SetSupportRichText(true);
    TextGenerator bad = Generate(*t, "<color=nope>x");
    EXPECT_FALSE(Quad(bad, 0).Empty()) << "a tag that does not parse is text";
}

TEST_F(TextTest, AFontThatCannotBeReadFallsBackToTheDefaultFont) {
    // Set before the font is first used, so that the warning is kept in the history.
    engine->Log().SetHistoryLimit(50);
    Text* t = NewText("ok", {100, 40});
    auto broken = std::make_shared<Font>(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    broken->SetName("Broken");
    t->SetFont(broken);
    EXPECT_EQ(t->Mesh().size(), 2u * 6);
    EXPECT_FALSE(Quad(Generate(*t, "ok"), 0).Empty());
    int warnings = 0;
    for (const auto& e : engine->Log().History())
        warnings += e.message == "Font Broken cannot be read; drawing with the default font";
    // The text is laid out twice, by Mesh and by Generate, yet the warning must appear only once.
    EXPECT_EQ(warnings, 1);
}

TEST_F(TextTest, LayoutIsKeptAcrossRebuildsThatDoNotChangeIt) {
    Text* t = NewText("keep", {100, 40});
    // A copy, so that the later rebuild cannot change the values it is compared with.
    const VertexList first = t->Mesh();
    t->SetColor({1, 0, 0, 1});
    const VertexList& again = t->Mesh();
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(again[0].position, first[0].position);
    EXPECT_EQ(again[0].color, (Color{1, 0, 0, 1}));
    // The left edge moves from -50 to -10 when the width drops from 100 to 20, so the first letter
    // has to move as well.
    t->Rectangle()->SetSizeDelta({20, 40});
    EXPECT_NE(t->Mesh()[0].position, first[0].position) << "a new width lays the text out again";
}
