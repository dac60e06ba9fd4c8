#pragma once
// Text layout: rich-text parsing, shaping (HarfBuzz), wrapping and alignment into glyph
// quads whose glyphs live in the engine's glyph atlas (FontLibrary).
//
// The output has four corners (bottom-left, top-left, top-right, bottom-right) for every
// character of the source text (Unicode code points, tags included) plus one trailing
// quad, so "quad i" is "character i" for effects that read the text. Characters that
// draw nothing (spaces, line breaks, the characters of rich-text tags, lines cut off by
// vertical truncation) get a quad of zero size at the pen position. A `<quad .../>` tag
// draws one quad in place of its first character.
//
// Rich text (when enabled): <color=#RRGGBB>, <color=#RRGGBBAA> or a colour name (red,
// green, blue, white, black, yellow, cyan, magenta, grey/gray, orange, clear) ... </color>,
// <size=N> ... </size>, <b> and <i> (read and drawn plain), and
// <quad size=N x=U y=V width=W height=H .../> whose uv rectangle is x, y, width, height
// (defaults 0, 0, 1, 1) and whose side is `size` (default: the current font size). A tag
// that does not parse is ordinary text.
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/engine/Vector.h"
#include "platform/render/Vertex.h"

namespace velmor::platform {

class FontLibrary;

enum class TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

// Characters laid out of one text: a longer text keeps its whole string, but its layout (and
// its quads) stop here, so a hostile text cannot fill memory with quads.
inline constexpr size_t kMaxLaidOutCharacters = 100000;

// The pivot (fractions of a rectangle) an anchor names: UpperLeft is (0, 1).
Vec2 TextAnchorPivot(TextAnchor anchor);

// The byte at which each character of `text` begins, counted as the generator counts them
// (code points; a byte that is not valid UTF-8 is a character of its own): maps a byte
// offset, such as a regular expression's match, to its quad.
std::vector<size_t> CharacterByteOffsets(const std::string& text);

struct TextGenerationSettings {
    std::shared_ptr<Font> font; // nullptr: the default font
    int fontSize = 14;          // in UI units
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    Color color = Color::White();
    // The rectangle laid out into, in UI units, and where its pivot lies.
    Vec2 generationExtents{};
    Vec2 pivot{0.5f, 0.5f};
    // Screen pixels per UI unit: glyphs are rasterized at fontSize x scaleFactor pixels.
    float scaleFactor = 1.0f;
    // Snap each glyph's origin to whole screen pixels.
    bool pixelSnap = true;
};

class TextGenerator {
public:
    explicit TextGenerator(FontLibrary& fonts) : m_Fonts(fonts) {}

    // Lays the text out; returns false (and no quads) when no font can be loaded.
    bool Populate(const std::string& text, const TextGenerationSettings& settings);

    // 4 per character plus the trailing 4; positions relative to the pivot in UI units.
    const std::vector<UIVertex>& Verts() const { return m_Verts; }
    // Per character: whether it takes the settings' colour (false inside <color> tags).
    const std::vector<bool>& TakesBaseColor() const { return m_BaseColor; }
    size_t CharacterCount() const { return m_Verts.size() / 4; }
    int LineCount() const { return m_LineCount; }
    // The size the laid-out text takes (the widest line, the lines' total height).
    Vec2 PreferredSize() const { return m_Preferred; }

private:
    FontLibrary& m_Fonts;
    std::vector<UIVertex> m_Verts;
    std::vector<bool> m_BaseColor;
    int m_LineCount = 0;
    Vec2 m_Preferred{};
};

} // namespace velmor::platform
