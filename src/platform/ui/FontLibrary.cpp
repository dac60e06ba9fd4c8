/*
 * Turns font data and UTF-8 text into positioned glyphs and a shared atlas texture. A caller gets
 * a face for a font and size, shapes text with it, looks up each resulting glyph index in the
 * atlas, and then asks for the texture, which uploads whatever was added since the last request.
 * All faces share one packer and one pixel buffer, so when the atlas overflows the glyph regions
 * of every face become void together; the generation counter is how faces and layouts find that
 * out.
 */
#include "platform/ui/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/engine/Engine.h"
#include "platform/io/Files.h"

namespace velmor::platform {

namespace {
constexpr int kFirstAtlasSize = 512;
constexpr int kLargestAtlasSize = 4096;
constexpr int kPadding = 1;
} // namespace

struct FontLibrary::Face {
    std::shared_ptr<const Bytes> data; // FreeType reads the font from here while the face lives
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    int pixelSize = 0;
    std::unordered_map<uint32_t, AtlasGlyph> glyphs; // valid for the atlas generation below
    uint64_t generation = 0;
};

struct FontLibrary::Impl {
    Engine& engine;
    FT_Library ft = nullptr;
    hb_buffer_t* buffer = nullptr;
    std::shared_ptr<const Bytes> defaultFont;
    bool defaultFontFailed = false;
    // Faces by (font instance id or 0 for the default font, pixel size).
    std::map<std::pair<uint64_t, int>, std::unique_ptr<Face>> faces;
    std::map<uint64_t, bool> warnedFonts;

    Image atlas;
    // The packer keeps pointers into this storage, so any resize must be followed by
    // stbrp_init_target. There is one node per atlas column, the count stb_rect_pack needs to pack
    // at full width precision.
    std::vector<stbrp_node> nodes;
    stbrp_context packer{};
    std::shared_ptr<Texture> texture;
    bool textureStale = true;

    explicit Impl(Engine& e) : engine(e) {}
};

FontLibrary::FontLibrary(Engine& engine) : m_Impl(std::make_unique<Impl>(engine)) {
    if (FT_Init_FreeType(&m_Impl->ft) != 0) m_Impl->ft = nullptr;
    m_Impl->buffer = hb_buffer_create();
    auto& a = m_Impl->atlas;
    a.width = a.height = kFirstAtlasSize;
    a.rgba.assign(static_cast<size_t>(a.width) * a.height * 4, 0);
    // Every pixel is white with zero alpha, so adding a glyph only has to write its coverage into
    // the alpha byte.
    for (size_t i = 0; i < a.rgba.size(); i += 4) a.rgba[i] = a.rgba[i + 1] = a.rgba[i + 2] = 255;
    m_Impl->nodes.resize(static_cast<size_t>(a.width));
    stbrp_init_target(&m_Impl->packer, a.width, a.height, m_Impl->nodes.data(), static_cast<int>(m_Impl->nodes.size()));
}

FontLibrary::~FontLibrary() {
    // Teardown runs from dependents to owners: the HarfBuzz font drops its reference to the
    // FreeType face, then the face is closed, and the library goes last. The font bytes outlive
    // all of this because they are released with the Impl.
    for (auto& [key, face] : m_Impl->faces) {
        if (face->hb) hb_font_destroy(face->hb);
        if (face->ft) FT_Done_Face(face->ft);
    }
    if (m_Impl->buffer) hb_buffer_destroy(m_Impl->buffer);
    if (m_Impl->ft) FT_Done_FreeType(m_Impl->ft);
}

FontLibrary::Face* FontLibrary::GetFace(const std::shared_ptr<Font>& font, int pixelSize) {
    Impl& m = *m_Impl;
    if (!m.ft) return nullptr;
    // Clamping comes before the key is built, so out-of-range sizes share a face: 0 is served by
    // the 1 pixel face and 5000 by the 1024 pixel one.
    pixelSize = std::clamp(pixelSize, 1, 1024);
    bool useAsset = font && !font->IsDestroyed() && !font->Data().empty();
    uint64_t id = useAsset ? font->Serial() : 0; // 0: the default font
    auto key = std::make_pair(id, pixelSize);
    if (auto it = m.faces.find(key); it != m.faces.end()) return it->second.get();

    auto face = std::make_unique<Face>();
    face->pixelSize = pixelSize;
    auto open = [&](std::shared_ptr<const Bytes> data) {
        // FreeType does not copy memory fonts, so the face takes its share of the bytes before
        // opening them.
        face->data = std::move(data);
        return FT_New_Memory_Face(m.ft, face->data->data(), static_cast<FT_Long>(face->data->size()), 0, &face->ft) ==
               0;
    };
    bool opened = false;
    if (useAsset) {
        opened = open(std::make_shared<const Bytes>(font->Data()));
        if (!opened && !m.warnedFonts[id]) {
            m.warnedFonts[id] = true;
            m.engine.Log().Warning("Font " + font->Name() + " cannot be read; drawing with the default font");
        }
        // The replacement is cached under id 0, so texts with an unreadable font share faces with
        // texts that have no font. The warning above is tracked by font id alone, so other sizes
        // of the same font stay quiet.
        if (!opened) return GetFace(nullptr, pixelSize);
    } else {
        // A failed read is remembered, so the file is not tried again and later calls return
        // nullptr without another log entry.
        if (!m.defaultFont && !m.defaultFontFailed) {
            try {
                m.defaultFont = std::make_shared<const Bytes>(files::ReadBytes(kDefaultFontPath));
            } catch (const std::exception& e) {
                m.defaultFontFailed = true;
                m.engine.Log().Error(std::string("The default font cannot be read: ") + e.what());
            }
        }
        if (!m.defaultFont) return nullptr;
        opened = open(m.defaultFont);
        if (!opened) {
            if (!m.defaultFontFailed) m.engine.Log().Error(std::string("The default font cannot be read: ") + kDefaultFontPath);
            m.defaultFontFailed = true;
            m.defaultFont.reset();
            return nullptr;
        }
    }
    // The size must be set before the HarfBuzz font is created, because HarfBuzz takes its scale
    // from the face's current size.
    FT_Set_Pixel_Sizes(face->ft, 0, static_cast<FT_UInt>(pixelSize));
    face->hb = hb_ft_font_create_referenced(face->ft);
    Face* raw = face.get();
    m.faces[key] = std::move(face);
    return raw;
}

FontLibrary::Metrics FontLibrary::FaceMetrics(Face& face) const {
    // FreeType reports these in 26.6 fixed point, 64 units to a pixel: an ascender of 832 becomes
    // 13 pixels.
    const FT_Size_Metrics& s = face.ft->size->metrics;
    return {s.ascender / 64.0f, s.descender / 64.0f, s.height / 64.0f};
}

void FontLibrary::Shape(Face& face, const std::string& utf8, std::vector<ShapedGlyph>& out) {
    out.clear();
    hb_buffer_t* b = m_Impl->buffer;
    hb_buffer_reset(b);
    hb_buffer_add_utf8(b, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    // The direction is fixed first because the guess that follows fills in only properties still
    // unset; it picks script and language and leaves left-to-right in place.
    hb_buffer_set_direction(b, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(b);
    static const hb_feature_t kNoLigatures[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
        {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
    };
    hb_shape(face.hb, b, kNoLigatures, 2);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, &n);
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        out.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance / 64.0f, pos[i].x_offset / 64.0f,
                       pos[i].y_offset / 64.0f});
}

const FontLibrary::AtlasGlyph& FontLibrary::Glyph(Face& face, uint32_t glyph) {
    Impl& m = *m_Impl;
    // Faces drop outdated glyphs lazily, on their first lookup after the atlas was cleared. The
    // returned reference points into this map: adding glyphs leaves it valid, but a clear ends it.
    if (face.generation != m_Generation) {
        face.glyphs.clear();
        face.generation = m_Generation;
    }
    if (auto it = face.glyphs.find(glyph); it != face.glyphs.end()) return it->second;
    AtlasGlyph g;
    // A glyph that fails to load is still cached, with zero size, so it is not attempted again in
    // this generation.
    if (FT_Load_Glyph(face.ft, glyph, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bm = face.ft->glyph->bitmap;
        int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        g.left = static_cast<float>(face.ft->glyph->bitmap_left);
        g.top = static_cast<float>(face.ft->glyph->bitmap_top);
        g.width = static_cast<float>(w);
        g.height = static_cast<float>(h);
        // Blank glyphs such as the space have no bitmap; they take no atlas room and keep an empty
        // uv.
        if (w > 0 && h > 0) {
            stbrp_rect r{};
            // The margin keeps filtered sampling from picking up a neighbour: a 10 by 12 bitmap
            // reserves 12 by 14 pixels.
            r.w = w + 2 * kPadding;
            r.h = h + 2 * kPadding;
            if (!stbrp_pack_rects(&m.packer, &r, 1) || !r.was_packed) {
                // Full: start over at twice the size; every face re-rasterizes on demand.
                int size = std::min(m.atlas.width * 2, kLargestAtlasSize);
                // Sizes go 512, 1024, 2048, 4096. At 4096 the atlas keeps its size and is only
                // emptied, which still voids every region handed out.
                m.atlas.width = m.atlas.height = size;
                m.atlas.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
                for (size_t i = 0; i < m.atlas.rgba.size(); i += 4)
                    m.atlas.rgba[i] = m.atlas.rgba[i + 1] = m.atlas.rgba[i + 2] = 255;
                m.nodes.resize(static_cast<size_t>(size));
                stbrp_init_target(&m.packer, size, size, m.nodes.data(), static_cast<int>(m.nodes.size()));
                // The face in use is brought to the new generation here, since its check at the
                // top has already run; the others catch up on their next lookup.
                ++m_Generation;
                face.glyphs.clear();
                face.generation = m_Generation;
                m.textureStale = true;
                r.was_packed = 0;
                if (!stbrp_pack_rects(&m.packer, &r, 1) || !r.was_packed) return face.glyphs[glyph] = g; // too big
            }
            int x0 = r.x + kPadding, y0 = r.y + kPadding;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Rows are stepped by pitch because FreeType may pad them beyond the bitmap
                    // width.
                    uint8_t a = bm.buffer[y * bm.pitch + x];
                    m.atlas.rgba[(static_cast<size_t>(y0 + y) * m.atlas.width + (x0 + x)) * 4 + 3] = a;
                }
            // In a 512 atlas, a 10 by 12 glyph at x0 = 1, y0 = 1 gets u = 1/512 and v = 1 -
            // 13/512, the bottom edge of its bitmap.
            float W = static_cast<float>(m.atlas.width), H = static_cast<float>(m.atlas.height);
            // Image rows run top to bottom; texture coordinates start at the bottom row.
            g.uv = {x0 / W, 1.0f - (y0 + h) / H, w / W, h / H};
            m.textureStale = true;
        }
    }
    return face.glyphs[glyph] = g;
}

// The one place the atlas becomes a texture: one texture object while the atlas keeps its
// size, its pixels replaced and marked for upload when glyphs were added; a new object when
// the atlas grew.
std::shared_ptr<Texture> FontLibrary::AtlasTexture() {
    Impl& m = *m_Impl;
    if (!m.texture || m.texture->Width() != m.atlas.width || m.texture->Height() != m.atlas.height) {
        m.texture = std::make_shared<Texture>(m.atlas);
        m.texture->SetName("Font Atlas");
        m.textureStale = false;
    } else if (m.textureStale) {
        // An atlas emptied at its largest size also comes through here, because its dimensions did
        // not change.
        m.texture->SetPixels(m.atlas);
        m.texture->Apply();
        m.textureStale = false;
    }
    return m.texture;
}

} // namespace velmor::platform
