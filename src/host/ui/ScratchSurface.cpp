/*
 * Wears away an image by clearing pixels of a second texture that its material reads. SetUp
 * prepares the material and the rub texture, and MaskRender's version then derives the grid scale
 * and spacing and hooks up the button. A click calls rub, which turns the running count into a
 * cell position; rubAt picks the brush texture and hands it to BrushRender::rubAt, which writes
 * the pixels and uploads them. Positions count from the bottom-left, while the pixel rows are
 * stored from the top.
 */
#include "host/ui/ScratchSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/ui/Button.h"

namespace velmor {

using platform::Material;
using platform::Texture;

namespace {
const char* const kRubberShader = "UI/rubber";

// A coordinate worked out in floating point, saturated to the int range (a huge or broken
// scale must not overflow the conversion).
int Saturate(double v) {
    // Only NaN differs from itself. It would pass through the clamp, and converting it to int is
    // undefined.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The sizes are widened before multiplying, so large dimensions cannot overflow int. A size
// mismatch means the stamping loop could read past the buffer.
bool Readable(const Texture& t) {
    const auto& px = t.Pixels();
    return px.width > 0 && px.height > 0 && px.rgba.size() == size_t(px.width) * size_t(px.height) * 4;
}
} // namespace

// --- BrushRender --------------------------------------------------------------------------

void BrushRender::SetUp() {
    auto* image = Owner().GetComponent<platform::UIImage>();
    stencilImage = platform::Ref<platform::UIImage>(image);
    if (!image) {
        GetEngine().Log().Write(platform::LogType::Warning, "BrushRender: no image on " + Owner().Name());
        return;
    }
    if (!image->HasOwnMaterial() || image->GetMaterial()->ShaderName() != kRubberShader)
        image->SetMaterial(std::make_shared<Material>(kRubberShader));
    // A supplied rub texture is neither filled nor bound here; the binding happens at its first
    // stamp.
    if (rubberTexture) return;
    std::shared_ptr<Texture> main = image->MainTexture();
    // An image without a texture gets a rub texture of one pixel, so the size is never zero.
    const int w = main ? std::max(main->Width(), 1) : 1, h = main ? std::max(main->Height(), 1) : 1;
    rubberTexture = std::make_shared<Texture>(w, h, true, platform::TextureWrap::Clamp);
    rubberTexture->Fill(fillColor);
    rubberTexture->Apply();
    image->GetMaterial()->SetTexture("_RubberTex", rubberTexture);
}

void BrushRender::rubAt(int x, int y, const Texture* brush, float scale) {
    if (!rubberTexture) return;
    // Infinity times a zero index would be NaN, which the clamps below cannot bring into range.
    if (!std::isfinite(scale)) {
        GetEngine().Log().Write(platform::LogType::Warning, "BrushRender.rubAt: the scale is not a number");
        return;
    }
    if (!brush || !Readable(*brush)) {
        if (!m_warnedUnreadable)
            GetEngine().Log().Write(platform::LogType::Warning, "BrushRender.rubAt: the brush " + (brush ? brush->Name() : std::string("(none)")) + " has no pixels to read");
        m_warnedUnreadable = true;
        return;
    }
    uint8_t* out = rubberTexture->MutablePixelData();
    if (!out) return;
    const auto& px = brush->Pixels();
    const int bw = px.width, bh = px.height;
    const int tw = rubberTexture->Width(), th = rubberTexture->Height();
    // Both images keep their rows top to bottom; i and j count from the bottom-left.
    for (int j = 0; j < bh; ++j) {
        // Both rows are flipped, so j = 0 reads the last stored brush row and, at y = 0, writes
        // the last stored target row.
        const uint8_t* row = px.rgba.data() + size_t(bh - 1 - j) * size_t(bw) * 4;
        // The sum is done in double and clamped before the cast, so an extreme y cannot overflow.
        // The fraction is cut off: at scale 0.5, rows 2 and 3 both land one pixel above y.
        const int ty = static_cast<int>(std::clamp(double(y) + std::trunc(double(j * scale)), 0.0, double(th - 1)));
        uint8_t* target = out + size_t(th - 1 - ty) * size_t(tw) * 4;
        for (int i = 0; i < bw; ++i) {
            if (row[size_t(i) * 4 + 3] == 0) continue;
            const int tx = static_cast<int>(std::clamp(double(x) + std::trunc(double(i * scale)), 0.0, double(tw - 1)));
            std::memset(target + size_t(tx) * 4, 0, 4); // blankColor: transparent black
        }
    }
    rubberTexture->Apply();
    if (platform::UIImage* image = stencilImage.Get()) image->GetMaterial()->SetTexture("_RubberTex", rubberTexture);
}

// --- MaskRender ---------------------------------------------------------------------------

void MaskRender::SetUp() {
    // Must come first, because it finds the image and creates the material that the settings below
    // go into.
    BrushRender::SetUp();
    const float M = std::max(swidth, sheight);
    // Scales the brush width, less 2, to one cell. With an area of 300 by 200, a brush width of
    // 102 and 3 cells per line, the scale is 300 / 100 / 3 = 1 and the spacing is 100.
    rubber_scale = M / (rubber_width - 2) / rubline;
    rubber_spacing = M / rubline;
    rub_count = 0;
    if (rubButton)
        if (auto* button = rubButton->GetComponent<platform::Button>()) {
            // The listener holds a checked reference, since the button may outlive this component.
            // The brush index is copied now, so later changes to rubBrush do not reach it.
            platform::Ref<MaskRender> self(this);
            button->AddListener([self, brush = rubBrush] {
                if (self) self->rub(brush);
            });
        }
    platform::UIImage* image = StencilImage();
    if (!image) return;
    auto material = image->GetMaterial();
    material->SetFloat("_Distance", rubber_scale * 0.0001f);
    std::shared_ptr<Texture> main = image->MainTexture();
    const float tw = main ? float(main->Width()) : 1, th = main ? float(main->Height()) : 1;
    // The lower and upper corners of the area as fractions of the image texture: sx = 20 and
    // swidth = 100 on a width of 200 give 0.1 and 0.6.
    material->SetVector("_MaskArea", {sx / tw, sy / th, (swidth + sx) / tw, (sheight + sy) / th});
}

void MaskRender::rub(int index) {
    // Guards the modulo and division below against zero; the count still advances.
    if (rubline <= 0) {
        ++rub_count;
        return;
    }
    // With 3 cells per line, a count of 4 gives column 1, row 1. Rows are numbered from the top
    // but y grows upwards, hence the reversed row in y.
    const int c = rub_count % rubline, r = rub_count / rubline;
    const int x = Saturate(double(sx) + std::trunc(double(rubber_spacing * c - rubber_scale * rubber_sx)));
    const int y = Saturate(std::trunc(double(rubber_spacing * (rubline - 1 - r) + sy - rubber_scale * rubber_sy)));
    rubAt(x, y, index, rubber_scale);
    ++rub_count;
}

void MaskRender::rubAt(int x, int y, int index, float scale) {
    if (index < 0 || index >= static_cast<int>(listRubbers.size()) || !listRubbers[index]) return;
    // The local pointer keeps the texture alive while the stamp reads it through a raw pointer.
    std::shared_ptr<Texture> brush = listRubbers[index]->GetTexture();
    BrushRender::rubAt(x, y, brush.get(), scale);
}

} // namespace velmor
