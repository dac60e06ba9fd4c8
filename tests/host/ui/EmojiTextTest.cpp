// Emoji text: the index's lines, where tags land among multi-byte characters, the emoji
// quads read back from the mesh, what missing or broken resources do, the template type,
// and a picture drawn from a small generated atlas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "host/ui/EmojiText.h"
#include "host/ui/WidgetFixture.h"
#include "host/ui/WidgetTypes.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/assets/BundleRegistry.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/render/GlesRenderer.h"
#include "platform/ui/SceneDraw.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIComponentTypes.h"
#include "support/PictureCompare.h"

namespace velmor {
namespace {

using namespace platform;

// --- the index ---------------------------------------------------------------------------------

TEST(EmojiIndexTest, LinesAreReadUntilTheFirstMalformedOne) {
    // expected maps a key to its x, y and size. problem is compared as a prefix, so a case may
    // leave out the quoted line that follows the reason.
    struct Case {
        const char* what;
        std::string text;
        std::map<std::string, std::array<float, 3>> expected;
        const char* problem; // "" none
    };
    const std::string header = "id\tkey\tname\tx\ty\tsize\n";
    const Case cases[] = {
        {"empty text", "", {}, ""},
        {"header only", header, {}, ""},
        {"the first line is a header even when it reads as an entry", "1\tsmile\t-\t0\t0.5\t0.5\n", {}, ""},
        {"good lines, fields 1 and 3 unread, extra fields allowed",
         header + "1\tsmile\tgrin\t0\t0.5\t0.5\n\tgem\t\t0.5\t0\t0.5\tmore\textra",
         {{"smile", {0, 0.5f, 0.5f}}, {"gem", {0.5f, 0, 0.5f}}},
         ""},
        {"blank lines and Windows line ends are skipped",
         "h\r\n\r\n1\tsmile\t-\t0.25\t0.75\t0.125\r\n\n\n2\tfire\t-\t+1\t 0.5 \t1e-1\r\n",
         {{"smile", {0.25f, 0.75f, 0.125f}}, {"fire", {1, 0.5f, 0.1f}}},
         ""},
        {"fewer than six fields stops the reading",
         header + "1\tsmile\t-\t0\t0.5\t0.5\n2\tgem\t-\t0.5\t0\n3\tfire\t-\t0.5\t0.5\t0.5\n",
         {{"smile", {0, 0.5f, 0.5f}}},
         "line 3 has fewer than six fields: 2\tgem\t-\t0.5\t0"},
        {"a line of spaces is not blank", header + "1\tsmile\t-\t0\t0.5\t0.5\n   \n", {{"smile", {0, 0.5f, 0.5f}}},
         "line 3 has fewer than six fields:    "},
        {"a comma is not a decimal point", header + "1\tsmile\t-\t0,5\t0.5\t0.5\n2\tgem\t-\t0.5\t0\t0.5", {},
         "line 2 has a number that does not parse: 1\tsmile\t-\t0,5\t0.5\t0.5"},
        {"an empty number", header + "1\tgem\t-\t0.5\t0\t0.5\n2\tsmile\t-\t\t0.5\t0.5", {{"gem", {0.5f, 0, 0.5f}}},
         "line 3 has a number that does not parse: 2\tsmile\t-\t\t0.5\t0.5"},
        {"not a number", header + "1\tsmile\t-\tnan\t0\t0.5", {}, "line 2 has a number that does not parse"},
        {"trailing letters", header + "1\tsmile\t-\t0.5px\t0\t0.5", {}, "line 2 has a number that does not parse"},
        {"a repeated key keeps the first and stops",
         header + "1\tsmile\t-\t0\t0.5\t0.5\n2\tgem\t-\t0.5\t0\t0.5\n3\tsmile\t-\t0.5\t0.5\t0.5\n4\tfire\t-\t0\t0\t0.5",
         {{"smile", {0, 0.5f, 0.5f}}, {"gem", {0.5f, 0, 0.5f}}},
         "line 4 repeats the key \"smile\": 3\tsmile\t-\t0.5\t0.5\t0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmojiIndexParse p = ParseEmojiIndex(c.text);
        // Comparing sizes first also catches entries that should not be there, which the loop over
        // the expected keys would miss.
        ASSERT_EQ(p.entries.size(), c.expected.size());
        for (const auto& [key, v] : c.expected) {
            auto it = p.entries.find(key);
            ASSERT_NE(it, p.entries.end()) << key;
            EXPECT_FLOAT_EQ(it->second.x, v[0]) << key;
            EXPECT_FLOAT_EQ(it->second.y, v[1]) << key;
            EXPECT_FLOAT_EQ(it->second.size, v[2]) << key;
        }
        // Tests the first character, which is the terminating zero for the empty string.
        if (*c.problem) {
            ASSERT_TRUE(p.problem.has_value());
            // rfind with position 0 can only match at the start, so this is a starts-with test.
            EXPECT_EQ(p.problem->rfind(c.problem, 0), 0u) << *p.problem;
        } else {
            // The streamed text is evaluated only when the expectation fails, that is, when there
            // is a problem to read.
            EXPECT_FALSE(p.problem.has_value()) << *p.problem;
        }
    }
}

// --- where tags land ---------------------------------------------------------------------------

const EmojiIndex kIndex = {
    {"smile", {0, 0.5f, 0.5f, 0}},
    {"fire", {0.5f, 0.5f, 0.5f, 0}},
    {"leaf", {0, 0, 0.5f, 0}},
    {"gem", {0.5f, 0, 0.5f, 0}},
};

TEST(EmojiPlacementTest, TagsMapToCharacterIndicesNotBytes) {
    // unknown lists the keys that FindEmoji reports through its output pointer: tags that are well
    // formed but name no entry of the index.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<size_t, std::string>> expected; // character, key
        std::vector<std::string> unknown;
    };
    // Positions count characters, tags included. In the second case é is character 0, the 17
    // characters of the fire tag are 1 to 17, ü is 18 and leaf starts at 19; counted in bytes the
    // two tags would be at 2 and 21. An underscore is not part of a key, so smile_big is read as
    // smile.
    const Case cases[] = {
        {"between two letters", "a<quad name=smile/>b", {{1, "smile"}}, {}},
        {"two-byte letters before and between tags", "é<quad name=fire/>ü<quad name=leaf size=30/>",
         {{1, "fire"}, {19, "leaf"}}, {}},
        {"three-byte letters inside a tag", "<quad name=gem alt=日本/>x<quad name=smile/>", {{0, "gem"}, {24, "smile"}}, {}},
        {"four-byte letters before", "🙂🙂<quad name=gem/>", {{2, "gem"}}, {}},
        {"bytes that are not UTF-8 count one each", "\xe2\x82<quad name=gem/>\xff<quad name=leaf/>",
         {{2, "gem"}, {19, "leaf"}}, {}},
        {"an unknown key is left out", "<quad name=nope/>a<quad name=gem/>", {{18, "gem"}}, {"nope"}},
        {"the shortest tag: up to the first '>'", "<quad name=smile><quad name=gem/>", {{0, "smile"}, {17, "gem"}},
         {}},
        {"the key ends at the first other character", "<quad name=smile_big/>", {{0, "smile"}}, {}},
        {"name must come first", "<quad size=20 name=smile/>", {}, {}},
        {"no key", "<quad name=/>", {}, {}},
        {"a tag does not span lines", "<quad name=smile\n/>", {}, {}},
        {"plain text", "hello", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> unknown;
        auto found = EmojiText::FindEmoji(c.text, kIndex, &unknown);
        // Has to stop the test on a mismatch, because the loop below indexes expected by the
        // positions of found.
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].character, c.expected[i].first);
            const EmojiInfo& want = kIndex.at(c.expected[i].second);
            EXPECT_EQ(found[i].info.x, want.x);
            EXPECT_EQ(found[i].info.y, want.y);
            // A tag stands for one emoji however many characters it is written with.
            EXPECT_EQ(found[i].info.len, 1);
        }
        EXPECT_EQ(unknown, c.unknown);
    }
}

// --- the mesh and the resources ----------------------------------------------------------------

// A 64 x 64 atlas of four 32 x 32 emoji, each on a transparent margin and lopsided, so a
// flipped or shifted square shows: top left "smile" (yellow disc, dark eyes near its top),
// top right "fire" (red triangle pointing up), bottom left "leaf" (green square, left half
// darker), bottom right "gem" (blue diamond, its top half lighter).
Image EmojiAtlas() {
    // Zero bytes make each pixel transparent, so only the shapes put below are visible.
    Image img{64, 64, std::vector<uint8_t>(64 * 64 * 4, 0)};
    auto put = [&](int x, int y, uint32_t rgba) { // y from the top
        uint8_t* p = &img.rgba[(static_cast<size_t>(y) * 64 + x) * 4];
        // Colours are written as 0xRRGGBBAA and split from the high byte down: 0xffd020ff becomes
        // ff, d0, 20, ff in memory.
        p[0] = rgba >> 24, p[1] = (rgba >> 16) & 0xff, p[2] = (rgba >> 8) & 0xff, p[3] = rgba & 0xff;
    };
    // One pass over a 32 x 32 cell draws all four emoji, adding 32 to x or y to reach the other
    // cells.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Taking pixel centres makes the cell symmetric: x = 0 gives u = -15.5 and x = 31
            // gives 15.5.
            float u = x + 0.5f - 16, v = y + 0.5f - 16; // cell centre, v down
            // Columns and rows 3 to 28, which leaves a margin of three pixels on each side.
            bool inner = x >= 3 && x < 29 && y >= 3 && y < 29;
            // smile
            if (u * u + v * v < 13 * 13) {
                // Eye centres at u = -5 and 5, v = -5. As v grows downwards, they lie above the
                // middle, and a vertical flip would move them below it.
                bool eye = (std::hypot(u + 5, v + 5) < 2.5f) || (std::hypot(u - 5, v + 5) < 2.5f);
                put(x, y, eye ? 0x302010ff : 0xffd020ff);
            }
            // fire: apex at the top
            if (inner && std::abs(u) <= (y - 3) * 0.5f) put(32 + x, y, 0xe03020ff);
            // leaf
            if (inner) put(x, 32 + y, x < 16 ? 0x106020ff : 0x40d060ff);
            // gem
            if (std::abs(u) + std::abs(v) < 13) put(32 + x, 32 + y, v < 0 ? 0x80c0ffff : 0x2040e0ff);
        }
    return img;
}

// Holds the same four entries as kIndex, from which the mesh test takes its expected coordinates,
// so the two must be changed together. y counts from the bottom: smile, in the top row of the
// atlas, has y 0.5, and leaf, in the bottom row, has 0.
const char* kIndexText = "id\tkey\tname\tx\ty\tsize\n"
                         "1\tsmile\tgrinning\t0\t0.5\t0.5\n"
                         "2\tfire\tflame\t0.5\t0.5\t0.5\n"
                         "3\tleaf\tclover\t0\t0\t0.5\n"
                         "4\tgem\tdiamond\t0.5\t0\t0.5\n";

class EmojiTextTest : public test::WidgetTest {
protected:
    // Built-in resources: the index text (unless null) and the atlas (when `atlas`).
    void Mount(const char* index, bool atlas = true) {
        // Index and atlas share the resource name "emoji" and differ only in their asset kind.
        BundleWriter w(kBuiltinResourcesArchive);
        if (index) w.Add("emoji", AssetKind::Text, std::string(index));
        if (atlas) {
            auto png = EncodePng(EmojiAtlas());
            w.Add("emoji", AssetKind::Texture, Bytes(png.begin(), png.end()));
        }
        // Has to happen before the engine's first emoji text builds its mesh. What is found then
        // is kept, and mounting other resources later changes nothing, as the test of broken
        // resources shows.
        engine->Service<BuiltinResources>().Mount(w.ToBytes());
    }
    // Label<Text> with the same arguments gives a plain text of equal size and font, which the
    // tests use as the baseline for an emoji text. The font size of 20 is also the side of an
    // emoji whose tag sets no size.
    template <class T = EmojiText>
    T* Label(const std::string& text, bool richText = true, Vec2 position = {0, 0}) {
        // The counter keeps object names distinct within a test.
        auto* t = Node("Label" + std::to_string(++m_Labels), nullptr, {360, 60}, position)->AddComponent<T>();
        t->SetFontSize(20);
        t->SetSupportRichText(richText);
        t->SetText(text);
        return t;
    }
    // Quad `q` of a mesh (6 vertices each): bottom-left, top-left, top-right, bottom-right.
    static std::array<UIVertex, 4> Quad(const VertexList& mesh, size_t q) {
        // Six vertices form two triangles over four corners. Vertices 3 and 5 repeat corners, so
        // index 4 supplies the bottom right one.
        return {mesh[q * 6], mesh[q * 6 + 1], mesh[q * 6 + 2], mesh[q * 6 + 4]};
    }
    int Warnings(const std::string& start) const {
        int n = 0;
        // Counts the logged messages that begin with start; a true comparison adds one.
        for (const auto& m : logged) n += m.rfind(start, 0) == 0;
        return n;
    }
    int m_Labels = 0;
};

// Builds each text twice, as EmojiText and as plain Text, and compares them quad by quad. Emoji
// quads must become squares with atlas coordinates in uv1; the other quads must equal the plain
// ones and have uv1 at zero.
TEST_F(EmojiTextTest, EmojiQuadsAreSquaresCarryingTheirAtlasSquare) {
    Mount(kIndexText);
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<size_t, std::string>> emoji;
        float side;
    };
    // The first number is the character at which the tag begins. "Grüße " has six characters, so
    // leaf is at 6. In the last text the fire tag takes 0 to 16, " ok " 17 to 20, the unknown tag
    // 21 to 37 and a space 38, which puts gem at 39.
    const Case cases[] = {
        {"between two letters", "a<quad name=smile/>b", {{1, "smile"}}, 20},
        {"after two-byte letters, sized by the tag", "Grüße <quad name=leaf size=28/>", {{6, "leaf"}}, 28},
        {"after bytes that are not UTF-8", "\xe2\x82<quad name=gem/>x", {{2, "gem"}}, 20},
        {"two on a line, one key unknown", "<quad name=fire/> ok <quad name=nope/> <quad name=gem/>",
         {{0, "fire"}, {39, "gem"}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmojiText* e = Label(c.text);
        Text* plain = Label<Text>(c.text);
        const VertexList& mesh = e->Mesh();
        const VertexList& base = plain->Mesh();
        ASSERT_EQ(mesh.size(), base.size());
        // Each character has its own quad of six vertices, the characters of a tag included, so
        // quad q belongs to character q.
        ASSERT_EQ(mesh.size(), CharacterByteOffsets(c.text).size() * 6);
        size_t next = 0;
        for (size_t q = 0; q < mesh.size() / 6; ++q) {
            auto m = Quad(mesh, q), b = Quad(base, q);
            // The expected emoji are listed in ascending character order, so a single running
            // index is enough.
            if (next < c.emoji.size() && c.emoji[next].first == q) {
                const EmojiInfo& info = kIndex.at(c.emoji[next++].second);
                // Half a pixel of the atlas: 0.5 * 0.03125 is 1/64, one pixel of 64, and half of
                // that is 0.0078125. Moving the square in by this much on each side keeps
                // filtering from mixing in the neighbouring emoji; smile then spans u from
                // 0.0078125 to 0.4921875.
                float e2 = info.size * 0.03125f * 0.5f;
                EXPECT_EQ(m[0].position, b[0].position) << "the left edge stays, quad " << q;
                EXPECT_FLOAT_EQ(m[1].position.y - m[0].position.y, c.side);
                EXPECT_FLOAT_EQ(m[3].position.x - m[0].position.x, c.side) << "square";
                EXPECT_FLOAT_EQ(m[2].position.x - m[1].position.x, c.side);
                // Same corner order as Quad, with v growing upwards.
                const Vec2 uv[4] = {{info.x + e2, info.y + e2},
                                    {info.x + e2, info.y + info.size - e2},
                                    {info.x + info.size - e2, info.y + info.size - e2},
                                    {info.x + info.size - e2, info.y + e2}};
                for (int k = 0; k < 4; ++k) {
                    EXPECT_FLOAT_EQ(m[k].uv1.x, uv[k].x) << "quad " << q << " corner " << k;
                    EXPECT_FLOAT_EQ(m[k].uv1.y, uv[k].y) << "quad " << q << " corner " << k;
                }
            } else {
                // The characters of the tag with the unknown key come through here too: they keep
                // the quads of plain text.
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(m[k].position, b[k].position) << "quad " << q;
                    EXPECT_EQ(m[k].uv0, b[k].uv0) << "quad " << q;
                    EXPECT_EQ(m[k].uv1, (Vec2{0, 0})) << "quad " << q;
                }
            }
        }
        // Catches an expected emoji whose character lies beyond the last quad, which the loop
        // would not have visited.
        EXPECT_EQ(next, c.emoji.size());
    }
    // Rich text off: the same text has no emoji.
    const VertexList& off = Label("a<quad name=smile/>b", false)->Mesh();
    ASSERT_FALSE(off.empty());
    // A zero uv1 marks an ordinary glyph, so with rich text off every vertex must have it.
    for (const auto& v : off) EXPECT_EQ(v.uv1, (Vec2{0, 0}));
    EXPECT_EQ(Warnings("EmojiText: no emoji \"nope\""), 1);
}

TEST_F(EmojiTextTest, TheTextIsShiftedOntoWholePixelsAtItsAnchor) {
    Mount(kIndexText);
    // The fractional position lies off the pixel grid on purpose. It must not cause a shift, since
    // the anchor point is snapped in the rectangle's own coordinates.
    EmojiText* e = Label("a<quad name=smile/>", true, {0.3f, -0.25f});
    Text* plain = Label<Text>("a<quad name=smile/>", true, {0.3f, -0.25f});
    // Upper left of a 360 x 60 rectangle centred on its pivot: (-180, 30), snapped.
    auto m = Quad(e->Mesh(), 0), b = Quad(plain->Mesh(), 0);
    EXPECT_NEAR(m[0].position.x - b[0].position.x, 0, 1e-4);
    EXPECT_NEAR(m[0].position.y - b[0].position.y, 0, 1e-4);
    // Half of 360.5 and 60.5 is 180.25 and 30.25, which puts the upper left corner a quarter of a
    // unit off the grid in both directions.
    e->Owner().GetComponent<UIRectangle>()->SetSizeDelta({360.5f, 60.5f});
    plain->Owner().GetComponent<UIRectangle>()->SetSizeDelta({360.5f, 60.5f});
    m = Quad(e->Mesh(), 0), b = Quad(plain->Mesh(), 0);
    // The anchor point (-180.25, 30.25) moves to (-180, 30).
    EXPECT_NEAR(m[0].position.x - b[0].position.x, 0.25f, 1e-4);
    EXPECT_NEAR(m[0].position.y - b[0].position.y, -0.25f, 1e-4);
}

TEST_F(EmojiTextTest, BrokenOrMissingResourcesDrawTheTextWithoutEmoji) {
    struct Case {
        const char* what;
        const char* index; // nullptr: no index resource
        bool atlas;
        bool drawsSmile;
        const char* warning;
    };
    // The table below keeps a pointer into this string, so it must live as long as the cases. Its
    // third line has only four fields: smile before it is kept, and gem after it is lost although
    // well formed.
    const std::string stops =
        "id\tkey\tname\tx\ty\tsize\n1\tsmile\tgrinning\t0\t0.5\t0.5\n2\tfire\t-\t0.5\n3\tgem\t-\t0.5\t0\t0.5\n";
    const Case cases[] = {
        {"no resources at all", nullptr, false, false,
         "EmojiText: there is no emoji index (the text resource \"emoji\"); emoji are not drawn"},
        {"no index", nullptr, true, false,
         "EmojiText: there is no emoji index (the text resource \"emoji\"); emoji are not drawn"},
        {"an empty index", "id\tkey\tname\tx\ty\tsize\n\n", true, false, "EmojiText: the emoji index holds no emoji"},
        {"no atlas", kIndexText, false, false,
         "EmojiText: the text's material has no emoji atlas (\"_EmojiTex\"; the texture resource \"emoji\"); emoji "
         "are not drawn"},
        {"a malformed line keeps what came before", stops.c_str(), true, true,
         "EmojiText: the emoji index stops at line 3 has fewer than six fields: 2\tfire\t-\t0.5 (1 emoji read before "
         "it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh start, because resources are read, and warnings given, only
        // once. Without it the later cases would see the state of the first.
        Open(400, 300);
        logged.clear();
        Mount(c.index, c.atlas);
        EmojiText* first = Label("a<quad name=smile/>b");
        Text* plain = Label<Text>("a<quad name=smile/>b");
        const VertexList& mesh = first->Mesh();
        ASSERT_EQ(mesh.size(), plain->Mesh().size());
        // Character 1 is the start of the tag. Its first corner has a non-zero uv1 exactly when
        // the emoji is drawn.
        EXPECT_EQ(Quad(mesh, 1)[0].uv1 != (Vec2{0, 0}), c.drawsSmile);
        for (size_t q = 0; q < mesh.size() / 6; ++q) {
            // The drawn emoji has a square of its own, so only the other quads can be compared
            // with the plain text.
            if (q == 1 && c.drawsSmile) continue;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(Quad(mesh, q)[k].position, Quad(plain->Mesh(), q)[k].position);
        }
        // A second text, rebuilt twice, reads nothing again and warns no more.
        Mount(kIndexText, true);
        EmojiText* second = Label("<quad name=smile/>");
        second->Mesh();
        // The added space makes the text differ, so the mesh has to be built again.
        second->SetText("<quad name=smile/> ");
        second->Mesh();
        // Complete resources are mounted by now, yet the outcome must still be the one the first
        // text settled.
        EXPECT_EQ(Quad(second->Mesh(), 0)[0].uv1 != (Vec2{0, 0}), c.drawsSmile && c.atlas);
        EXPECT_EQ(Count(c.warning), 1);
        // No other message may accompany the expected warning, neither from the first text nor
        // from the rebuilds of the second.
        EXPECT_EQ(static_cast<int>(logged.size()), 1) << (logged.empty() ? "" : logged.back());
    }
}

TEST_F(EmojiTextTest, TemplatesGiveItTheTextFields) {
    Mount(kIndexText);
    auto registry = std::make_shared<BundleRegistry>();
    // Both registrations must come before a template is checked or instantiated, since the types
    // it names, UIRectangle and EmojiText, are looked up in this registry.
    RegisterUIComponentTypes(registry->Components());
    RegisterWidgetTypes(registry->Components());
    BundleWriter w("ui/chat.bndl");
    w.Add("Chat", AssetKind::Template, std::string(R"({"root": {"name": "Chat", "components": [
        {"type": "UIRectangle", "fields": {"sizeDelta": [200, 40]}},
        {"type": "EmojiText", "fields": {"text": "hi <quad name=gem/>", "fontSize": 24, "alignment": "MiddleCenter",
                                         "richText": true, "color": [1, 0.5, 0, 1]}}]}})"));
    auto bundle = Bundle::Open(w.ToBytes(), "chat", registry);
    auto tpl = bundle->Load<ObjectTemplate>("Chat");
    // CheckTemplate returns the problems it finds, so an empty result means the fields written for
    // EmojiText are accepted.
    EXPECT_TRUE(registry->Components().CheckTemplate(tpl->Root()).empty());
    SceneObject* root = tpl->Instantiate(scene(), canvasObject);
    ASSERT_NE(root, nullptr);
    auto* e = root->GetComponent<EmojiText>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetText(), "hi <quad name=gem/>");
    EXPECT_EQ(e->FontSize(), 24);
    EXPECT_EQ(e->Alignment(), TextAnchor::MiddleCenter);
    EXPECT_EQ(e->GetMaterial()->ShaderName(), "UI/ui_emoji");
    EXPECT_NE(e->GetMaterial()->GetTexture("_EmojiTex"), nullptr);
    // "hi " takes characters 0 to 2, so the tag begins at quad 3.
    EXPECT_NE(Quad(e->Mesh(), 3)[0].uv1, (Vec2{0, 0}));
    // The emoji material is the engine's, shared.
    EXPECT_EQ(Label("x")->GetMaterial(), e->GetMaterial());

    // A material of the template's own keeps its settings and gains the atlas.
    BundleWriter w2("ui/masked.bndl");
    w2.Add("Masked", AssetKind::Template, std::string(R"({"root": {"name": "Masked", "components": [
        {"type": "EmojiText", "fields": {"text": "<quad name=gem/>",
                                         "material": {"shader": "UI/ui_emoji", "floats": {"_Stencil": 1}}}}]}})"));
    auto masked = Bundle::Open(w2.ToBytes(), "masked", registry)->Load<ObjectTemplate>("Masked");
    auto* m = masked->Instantiate(scene(), canvasObject)->GetComponent<EmojiText>();
    ASSERT_NE(m, nullptr);
    // The template's own material stays separate from the shared one: the stencil value is kept,
    // and only the atlas texture is common to both.
    EXPECT_NE(m->GetMaterial(), e->GetMaterial());
    EXPECT_EQ(m->GetMaterial()->GetFloat("_Stencil"), 1);
    EXPECT_EQ(m->GetMaterial()->GetTexture("_EmojiTex"), e->GetMaterial()->GetTexture("_EmojiTex"));
    EXPECT_NE(Quad(m->Mesh(), 0)[0].uv1, (Vec2{0, 0}));
    // A material field that is no material leaves the shared materials alone.
    BundleWriter w3("ui/odd.bndl");
    w3.Add("Odd", AssetKind::Template, std::string(R"({"root": {"name": "Odd", "components": [
        {"type": "EmojiText", "fields": {"text": "<quad name=gem/>", "material": 5}}]}})"));
    auto* odd = Bundle::Open(w3.ToBytes(), "odd", registry)->Load<ObjectTemplate>("Odd")->Instantiate(scene(), canvasObject);
    ASSERT_NE(odd, nullptr);
    // The number 5 cannot serve as a material, so the component stays on the shared emoji
    // material.
    EXPECT_EQ(odd->GetComponent<EmojiText>()->GetMaterial(), e->GetMaterial());
    // The default material of ordinary graphics must not have gained the atlas on the way.
    EXPECT_EQ(Graphic::DefaultMaterial(*engine)->GetTexture("_EmojiTex"), nullptr);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(EmojiTextTest, PictureOfTextWithEmoji) {
    // Chosen before Open and before the first draw, so that the pixels can be compared with a
    // stored picture whatever graphics hardware is present.
    test::UseSoftwareRendering();
    Open(320, 120);
    Mount(kIndexText);
    SceneObject* back = Node("Back", nullptr, {0, 0});
    auto* br = back->GetComponent<UIRectangle>();
    // Anchors at opposite corners with a zero size stretch the background over the whole canvas.
    br->SetAnchorMin({0, 0});
    br->SetAnchorMax({1, 1});
    back->AddComponent<UIImage>()->SetColor({0.12f, 0.12f, 0.18f, 1});
    // The y value both places the line and makes its object's name distinct. With a height of 40,
    // the lines at 30 and -25 cover 10 to 50 and -45 to -5, so they do not overlap and fit the 120
    // units of height.
    auto line = [&](const std::string& text, float y, Color color) {
        auto* t = Node("Line" + std::to_string(y), nullptr, {300, 40}, {0, y})->AddComponent<EmojiText>();
        t->SetFontSize(24);
        t->SetAlignment(TextAnchor::MiddleLeft);
        t->SetColor(color);
        t->SetText(text);
    };
    line("Gold <quad name=smile/> x3 <quad name=fire/>", 30, {1, 1, 1, 1});
    // Combines what is easiest to get wrong: two-byte letters before each tag, a tag size of 30
    // that differs from the font's 24, and a text colour other than white.
    line("Grüße <quad name=leaf/> café <quad name=gem size=30/>!", -25, {0.6f, 0.9f, 1, 1});
    DrawList list = BuildSceneDrawList(*engine);
    // An opaque black fixes what lies behind the scene, so the picture does not depend on a
    // default clear colour.
    list.clearColor = {0, 0, 0, 1};
    EXPECT_TRUE(test::MatchesPicture(engine->Service<GlesRenderer>().Draw(list), "host/ui/pictures/emoji_text.png",
                                     {2, 20}));
    EXPECT_TRUE(logged.empty()) << logged.front();
}

} // namespace
} // namespace velmor
