#pragma once
// Stencil-cut images.
//
// MaskStencil shows `targetImage` only inside the shape of `baseImage`, and knocks that shape
// out cell by cell: Init lays a square grid over the widget with a grid-line picture per
// cell, and each click on the widget's button places one mask piece on the next cell, in
// reading order (left to right, top row first). A piece clears the stencil under it. An
// optional static re-mask restores the stencil over its area and follows the nearest
// ancestor that carries a UIEffectMask. The draw order (base, pieces, re-mask before the
// target) is the template's object order.
//
// MaskImage is an image drawn with "UI/ui_tex_mask": its alpha is multiplied by `maskTex`'s.
#include <memory>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/ui/Image.h"

namespace velmor::platform {
class Button;
class UIRectangle;
} // namespace velmor::platform

namespace velmor {

class MaskStencil : public platform::Component {
public:
    const char* KindName() const override { return "MaskStencil"; }

    platform::Ref<platform::UIImage> baseImage;
    platform::Ref<platform::UIImage> targetImage;
    std::vector<std::shared_ptr<platform::Sprite>> maskSprites;
    std::shared_ptr<platform::Texture> lineTex;
    platform::Ref<platform::UIRectangle> maskContent;
    platform::Ref<platform::UIRectangle> lineContent;
    platform::Ref<platform::UIImage> staticReMask;
    int mask_sx = 0;
    int mask_sy = 0;
    float mask_width = 1;
    float mask_height = 1;
    platform::Vec2 line_offset{0, 0};
    float stencilID = 1;
    float writeMask = 1;

    float Mask_Scale() const { return mask_scale; }

    // Builds the grid; `maskSize` is the native pixel size of a piece picture.
    void Init(platform::Vec2 maskSize, int totalRow, int totalColumn);
    // Places a piece showing maskSprites[spIndex] on the next free cell (row and column are
    // not used). An index outside the list, or a full grid, places nothing.
    void AddMask(int spIndex, int row = 0, int column = 0);
    void SetStencil(float stencilID, float writeMask);

    // Read back by tests and dumps.
    int MaskRow() const { return mask_row; }
    int MaskColumn() const { return mask_column; }
    float MaskSpacing() const { return mask_spacing; }
    int MaskCount() const { return mask_count; }
    const std::vector<platform::Vec2>& MaskPositions() const { return listMaskPos; }
    const platform::MaterialPtr& MaskMaterial() const { return maskMaterial; }
    bool FollowsStaticParent() const { return updateStatic; }
    platform::SceneObject* StaticParent() const { return staticParent.Get(); }

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnUpdate() override;

private:
    void clearContent(platform::UIRectangle& content, platform::Vec2 anchoredPos);
    void OnClick();
    platform::UIRectangle* OwnRect() const;

    int mask_row = 3;
    int mask_column = 3;
    float mask_scale = 0;
    float mask_spacing = 0;
    int mask_count = 0;
    platform::MaterialPtr maskMaterial;
    std::vector<platform::Vec2> listMaskPos;
    std::vector<platform::Ref<platform::UIImage>> listMaskImage;
    bool updateStatic = false;
    platform::Ref<platform::SceneObject> staticParent;
    bool m_firstEnable = true;
    bool m_clickArmed = false; // the click handler is registered once, however often Init runs
};

class MaskImage : public platform::UIImage {
public:
    const char* KindName() const override { return "MaskImage"; }
    const char* GraphicKind() const override { return "MaskImage"; }
    // Sets "_MaskTex" on the image's current material.
    void SetMaskTex(std::shared_ptr<platform::Texture> texture);
    // A template's mask texture, set once the material is made.
    std::shared_ptr<platform::Texture> templateMaskTex;

protected:
    void OnCreate() override;
};

} // namespace velmor
