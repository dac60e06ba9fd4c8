#pragma once
// A graphic that draws text: glyph quads from TextGenerator (see there for rich text and
// the one-quad-per-character rule), 6 vertices per character in the mesh (the trailing
// quad left out). Layout runs only when the text, a generation setting, the rectangle's size
// or the glyph atlas changes; any other rebuild (colour, an effect) reuses the kept layout.
#include <memory>
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/TextGenerator.h"

namespace velmor::platform {

class Text : public Graphic {
public:
    const char* KindName() const override { return "Text"; }

    const std::string& GetText() const { return m_Text; }
    void SetText(std::string text);
    // The font asset (nullptr: the default font, DejaVu Sans).
    const std::shared_ptr<Font>& GetFont() const { return m_Font; }
    void SetFont(std::shared_ptr<Font> font);
    int FontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    float LineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    TextAnchor Alignment() const { return m_Alignment; }
    void SetAlignment(TextAnchor a);
    bool SupportRichText() const { return m_RichText; }
    void SetSupportRichText(bool on);
    HorizontalWrapMode HorizontalOverflow() const { return m_HOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode VerticalOverflow() const { return m_VOverflow; }
    void SetVerticalOverflow(VerticalWrapMode m);

    // The settings this text lays out with for a rectangle of the given size.
    TextGenerationSettings GetGenerationSettings(Vec2 extents) const;
    // Screen pixels per UI unit (the canvas's scale factor).
    float PixelsPerUnit() const;
    // A local point moved to the nearest whole screen pixel.
    Vec2 PixelAdjustPoint(Vec2 point) const;
    // The size the text would take in its rectangle's width.
    Vec2 PreferredSize();

    // The glyph atlas.
    std::shared_ptr<Texture> MainTexture() const override;
    std::string DumpDetails() const override;
    bool IsStale() const override;

protected:
    void PopulateMesh(VertexList& out, const Rect& rect) override;
    // The glyph quads for the rectangle (laid out again only when something changed), or
    // nullptr when no font can be loaded.
    const TextGenerator* Layout(const Rect& rect);
    // Gives quad `q`'s corners the graphic's colour (the alpha alone inside <color> tags).
    void TintQuad(const TextGenerator& layout, size_t q, UIVertex corners[4]) const;

private:
    void Changed();
    FontLibrary& Fonts() const;

    std::string m_Text;
    std::shared_ptr<Font> m_Font;
    int m_FontSize = 14;
    float m_LineSpacing = 1.0f;
    TextAnchor m_Alignment = TextAnchor::UpperLeft;
    bool m_RichText = true;
    HorizontalWrapMode m_HOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode m_VOverflow = VerticalWrapMode::Truncate;
    // The last layout, reused while the text and settings stay the same.
    std::unique_ptr<TextGenerator> m_Generator;
    TextGenerationSettings m_LastSettings;
    std::string m_LastText;
    uint64_t m_LastAtlasGeneration = 0;
    bool m_HaveLayout = false;
    mutable FontLibrary* m_Fonts = nullptr; // the engine's, looked up once
};

} // namespace velmor::platform
