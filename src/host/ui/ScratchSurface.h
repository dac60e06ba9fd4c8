#pragma once
// Scratch-off surfaces: an image drawn with "UI/rubber", whose alpha (inside "_MaskArea") is
// multiplied by a rub texture's. The rub texture starts opaque white, the size of the image's
// texture, and loses pixels wherever a brush is stamped: every brush pixel with alpha above 0
// clears its target pixel to transparent. Each stamp uploads the rub texture once.
//
// BrushRender owns the rub texture and stamps a brush texture at a pixel position.
// MaskRender adds a scratch area and a square grid over it: each rub(index) stamps the next
// cell in reading order with brush listRubbers[index]. Templates bind buttons to rub.
#include <memory>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"

namespace velmor {

class BrushRender : public platform::Component {
public:
    const char* KindName() const override { return "BrushRender"; }

    static constexpr platform::Color fillColor{1, 1, 1, 1};
    static constexpr platform::Color blankColor{0, 0, 0, 0};

    // Stamps `rubberTex` with its lower-left pixel at (x, y); brush pixel (i, j) lands on
    // (x + trunc(i * scale), y + trunc(j * scale)), clamped to the rub texture's edges.
    // A brush without CPU pixels stamps nothing (one warning).
    void rubAt(int x, int y, const platform::Texture* rubberTex, float scale = 1.0f);
    void redrawTexture() {}

    const std::shared_ptr<platform::Texture>& RubberTexture() const { return rubberTexture; }
    // A template may supply the rub texture; it is then used unchanged.
    void SetRubberTexture(std::shared_ptr<platform::Texture> texture) { rubberTexture = std::move(texture); }
    platform::UIImage* StencilImage() const { return stencilImage.Get(); }

protected:
    void OnCreate() override { SetUp(); }
    // The creation step; MaskRender extends it.
    virtual void SetUp();

private:
    platform::Ref<platform::UIImage> stencilImage;
    std::shared_ptr<platform::Texture> rubberTexture;
    bool m_warnedUnreadable = false;
};

class MaskRender : public BrushRender {
public:
    const char* KindName() const override { return "MaskRender"; }

    std::vector<std::shared_ptr<platform::Sprite>> listRubbers;
    int sx = 0;
    int sy = 0;
    float swidth = 1;
    float sheight = 1;
    int rubber_sx = 0;
    int rubber_sy = 0;
    float rubber_width = 1;
    int rubline = 3;
    // Set by templates: a click on this object's button calls rub(rubBrush).
    platform::Ref<platform::SceneObject> rubButton;
    int rubBrush = 0;

    // Stamps brush `index` on the next grid cell; the count advances even for a bad index.
    void rub(int index);
    // Stamps listRubbers[index] at (x, y); an index outside the list stamps nothing.
    void rubAt(int x, int y, int index, float scale = 1.0f);
    using BrushRender::rubAt;

    float RubberScale() const { return rubber_scale; }
    float RubberSpacing() const { return rubber_spacing; }
    int RubCount() const { return rub_count; }

protected:
    void SetUp() override;

private:
    float rubber_spacing = 1;
    float rubber_scale = 1;
    int rub_count = 0;
};

} // namespace velmor
