/*
 * Keeps a laid-out string and turns its glyph quads into the graphic's mesh, tinting them on the
 * way. A setter that receives a new value drops the layout and marks the vertices dirty; the next
 * PopulateMesh asks Layout for quads, and Layout runs the generator again if the layout was
 * dropped, the settings differ or the atlas has moved to another generation. Colour stays out of
 * the layout: quads are generated in white and TintQuad colours copies of them, so a colour change
 * costs no new layout.
 */
#include "platform/ui/Text.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FontLibrary.h"

namespace velmor::platform {

namespace {
// Compares what affects glyph positions and leaves out the colour. The string is not part of the
// settings either, so a text change has to reach Layout through Changed().
bool SameLayout(const TextGenerationSettings& a, const TextGenerationSettings& b) {
    return a.font == b.font && a.fontSize == b.fontSize && a.lineSpacing == b.lineSpacing &&
           a.alignment == b.alignment && a.richText == b.richText && a.horizontalOverflow == b.horizontalOverflow &&
           a.verticalOverflow == b.verticalOverflow && a.generationExtents == b.generationExtents &&
           a.pivot == b.pivot && a.scaleFactor == b.scaleFactor && a.pixelSnap == b.pixelSnap;
}
} // namespace

FontLibrary& Text::Fonts() const {
    if (!m_Fonts) m_Fonts = &GetEngine().Service<FontLibrary>();
    return *m_Fonts;
}

void Text::Changed() {
    // Dropping the flag forces a new layout even when the settings still compare equal, as they do
    // when the string alone changed.
    m_HaveLayout = false;
    SetVerticesDirty();
}

void Text::SetText(std::string text) {
    if (text == m_Text) return;
    m_Text = std::move(text);
    Changed();
}
void Text::SetFont(std::shared_ptr<Font> font) {
    if (font == m_Font) return;
    m_Font = std::move(font);
    Changed();
}
void Text::SetFontSize(int size) {
    if (size == m_FontSize) return;
    m_FontSize = size;
    Changed();
}
void Text::SetLineSpacing(float spacing) {
    if (spacing == m_LineSpacing) return;
    m_LineSpacing = spacing;
    Changed();
}
void Text::SetAlignment(TextAnchor a) {
    if (a == m_Alignment) return;
    m_Alignment = a;
    Changed();
}
void Text::SetSupportRichText(bool on) {
    if (on == m_RichText) return;
    m_RichText = on;
    Changed();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    if (m == m_HOverflow) return;
    m_HOverflow = m;
    Changed();
}
void Text::SetVerticalOverflow(VerticalWrapMode m) {
    if (m == m_VOverflow) return;
    m_VOverflow = m;
    Changed();
}

float Text::PixelsPerUnit() const {
    Canvas* c = Rectangle() ? Rectangle()->RootCanvas() : nullptr;
    return c ? c->EffectiveScaleFactor() : 1.0f;
}

Vec2 Text::PixelAdjustPoint(Vec2 p) const {
    float k = PixelsPerUnit();
    // Rounds in pixels and converts back: at 2 pixels per unit, 1.3 becomes 2.6, rounds to 3 and
    // returns as 1.5.
    return {std::round(p.x * k) / k, std::round(p.y * k) / k};
}

TextGenerationSettings Text::GetGenerationSettings(Vec2 extents) const {
    TextGenerationSettings s;
    // A destroyed font is passed on as nullptr, which selects the default font.
    s.font = m_Font && !m_Font->IsDestroyed() ? m_Font : nullptr;
    s.fontSize = m_FontSize;
    s.lineSpacing = m_LineSpacing;
    s.alignment = m_Alignment;
    s.richText = m_RichText;
    s.horizontalOverflow = m_HOverflow;
    s.verticalOverflow = m_VOverflow;
    // White is a placeholder that TintQuad replaces or scales by alpha when the mesh is built.
    s.color = Color::White();
    s.generationExtents = extents;
    s.pivot = Rectangle() ? Rectangle()->Pivot() : Vec2{0.5f, 0.5f};
    s.scaleFactor = PixelsPerUnit();
    return s;
}

Vec2 Text::PreferredSize() {
    UIRectangle* r = Rectangle();
    // A separate generator does the measuring, so the kept layout and its settings stay as they
    // were for the next mesh.
    TextGenerator g(Fonts());
    g.Populate(m_Text, GetGenerationSettings({r ? r->Size().x : 0, 0}));
    return g.PreferredSize();
}

std::shared_ptr<Texture> Text::MainTexture() const { return Fonts().AtlasTexture(); }

bool Text::IsStale() const {
    if (Graphic::IsStale()) return true;
    // Any text can fill the shared atlas and clear it. The kept quads then hold texture
    // coordinates of the old atlas, so this text must be rebuilt although nothing of its own
    // changed.
    return m_HaveLayout && m_Fonts && m_Fonts->AtlasGeneration() != m_LastAtlasGeneration;
}

std::string Text::DumpDetails() const {
    std::string out = "text=\"";
    for (char c : m_Text) {
        if (c == '\n') out += "\\n";
        else if (c == '"' || c == '\\') out += std::string("\\") + c;
        else out += c;
    }
    return out + "\"";
}

const TextGenerator* Text::Layout(const Rect& rect) {
    FontLibrary& fonts = Fonts();
    TextGenerationSettings s = GetGenerationSettings({rect.width, rect.height});
    if (!m_Generator) m_Generator = std::make_unique<TextGenerator>(fonts);
    if (!m_HaveLayout || m_LastAtlasGeneration != fonts.AtlasGeneration() || !SameLayout(s, m_LastSettings)) {
        // A layout that filled the atlas (and so cleared it) is laid out once more against
        // the fresh atlas.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Read before Populate, because the atlas may be cleared halfway through: quads made
            // before that point would refer to glyph places that no longer exist.
            uint64_t generation = fonts.AtlasGeneration();
            m_HaveLayout = m_Generator->Populate(m_Text, s);
            m_LastAtlasGeneration = generation;
            if (fonts.AtlasGeneration() == generation) break;
            m_LastAtlasGeneration = fonts.AtlasGeneration();
        }
        m_LastSettings = s;
    }
    // The generator stays owned by this text, and its quads are overwritten by the next layout.
    // After a failed Populate the flag is false, so the next call tries again.
    return m_HaveLayout ? m_Generator.get() : nullptr;
}

void Text::TintQuad(const TextGenerator& layout, size_t q, UIVertex corners[4]) const {
    Color tint = GetColor();
    bool base = layout.TakesBaseColor()[q];
    // A base quad takes the whole tint; a tagged one keeps its colour and is multiplied by the
    // tint's alpha. Opaque red under a tint with alpha 0.5 comes out as red at 0.5.
    for (int i = 0; i < 4; ++i) corners[i].color = base ? tint : corners[i].color * Color{1, 1, 1, tint.a};
}

void Text::PopulateMesh(VertexList& out, const Rect& rect) {
    const TextGenerator* layout = Layout(rect);
    if (!layout) return;
    const auto& verts = layout->Verts();
    size_t quads = verts.size() / 4;
    if (quads == 0) return;
    // For "Hi" the generator gives 3 quads (12 vertices); 2 remain here and become 12 mesh
    // vertices.
    --quads; // the trailing quad draws nothing
    out.reserve(quads * 6);
    for (size_t q = 0; q < quads; ++q) {
        // The corners are copied so that tinting leaves the kept layout white for later rebuilds.
        UIVertex c[4] = {verts[q * 4], verts[q * 4 + 1], verts[q * 4 + 2], verts[q * 4 + 3]};
        TintQuad(*layout, q, c);
        AddQuad(out, c);
    }
}

} // namespace velmor::platform
