#pragma once
// Fonts for UI text (Engine::Service<FontLibrary>()): FreeType faces per font and pixel size,
// HarfBuzz shaping, and one glyph atlas texture (white, coverage in alpha) that every text
// of the engine draws from. Glyphs are rasterized on first use and packed with
// stb_rect_pack; when the atlas is full it is cleared at twice the size (up to the largest
// texture allowed) and its generation grows, so texts lay themselves out again.
//
// The default font is DejaVu Sans from the system's font folder; a font asset that FreeType
// cannot read falls back to it with one warning in the engine log.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/engine/Vector.h"
#include "platform/io/ImageCodec.h"

namespace velmor::platform {

class Engine;

class FontLibrary {
public:
    static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    explicit FontLibrary(Engine& engine);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    struct Metrics {
        float ascender = 0, descender = 0, lineHeight = 0; // pixels; descender is negative
    };
    struct ShapedGlyph {
        uint32_t glyph = 0;
        uint32_t cluster = 0; // byte offset in the shaped text
        float advance = 0, offsetX = 0, offsetY = 0; // pixels
    };
    struct AtlasGlyph {
        float left = 0, top = 0, width = 0, height = 0; // pixels, bitmap placement from the pen
        Rect uv{};                                      // in the atlas, 0..1, origin bottom-left
    };

    // A face: a font at one pixel size. nullptr when neither the font nor the default font
    // can be read (reported once).
    struct Face;
    Face* GetFace(const std::shared_ptr<Font>& font, int pixelSize);
    Metrics FaceMetrics(Face& face) const;
    // Shapes UTF-8 text as one left-to-right run without ligatures (one glyph per character
    // for the scripts the host shows).
    void Shape(Face& face, const std::string& utf8, std::vector<ShapedGlyph>& out);
    // The glyph in the atlas, rasterized and packed on first use.
    const AtlasGlyph& Glyph(Face& face, uint32_t glyph);

    // The atlas texture with every glyph rasterized so far (the same object until the atlas
    // grows; its revision moves on when glyphs are added).
    std::shared_ptr<Texture> AtlasTexture();
    // Grows whenever the atlas was cleared: layouts made before point at stale regions.
    uint64_t AtlasGeneration() const { return m_Generation; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    uint64_t m_Generation = 1;
};

} // namespace velmor::platform
