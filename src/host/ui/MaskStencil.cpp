/*
 * Shows a target image through a stencil shape and lets clicks erase that shape cell by cell.
 * OnCreate builds the stencil materials, Init computes the cell positions and hooks up the button,
 * and OnClick chooses a sprite for AddMask, which places it in the next cell. mask_count is both
 * the number of pieces placed and the index of that next cell. The materials have to agree on
 * stencilID, which SetStencil updates together. MaskImage stands apart: it only puts a mask
 * texture on its own material.
 */
#include "host/ui/MaskStencil.h"

#include <algorithm>
#include <string>

#include "host/ui/UIEffect.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

using platform::Material;
using platform::SceneObject;
using platform::UIRectangle;
using platform::Vec2;
using platform::Vec3;

namespace {

// Returns a new material per call, because the base image and the re-mask need different stencil
// settings.
platform::MaterialPtr StencilWriter() { return std::make_shared<Material>("UI/stencil_mask_bottom"); }

// A cell picture: centred anchors and pivot at `position`, scaled by `scale`.
void PlaceCell(SceneObject& object, Vec2 position, float scale) {
    // The result is used unchecked, so callers add the rectangle component first.
    auto* rect = object.GetComponent<UIRectangle>();
    rect->SetAnchorMin({0.5f, 0.5f});
    rect->SetAnchorMax({0.5f, 0.5f});
    rect->SetPivot({0.5f, 0.5f});
    rect->SetLocalPosition({0, 0, 0});
    // Set after the anchors and pivot, which it is measured against, and after the local position
    // is zeroed, which would otherwise undo it.
    rect->SetAnchoredPosition(position);
    object.SetLocalScale({scale, scale, scale});
}

} // namespace

// --- MaskStencil --------------------------------------------------------------------------

void MaskStencil::OnCreate() {
    if (baseImage) {
        auto m = StencilWriter();
        m->SetFloat("_Stencil", stencilID);
        m->SetFloat("_StencilComp", 1);   // never: draws no colour
        m->SetFloat("_StencilOpFail", 2); // replace: writes the reference in its shape
        m->SetFloat("_StencilWriteMask", writeMask);
        baseImage->SetMaterial(m);
    }
    if (targetImage) {
        // Works on a copy, so the stencil test does not reach other graphics using the same
        // material, while the image's remaining settings carry over.
        auto m = Material::CopyOf(*targetImage->GetMaterial());
        m->SetFloat("_Stencil", stencilID);
        m->SetFloat("_StencilComp", 3); // equal
        m->SetFloat("_StencilOp", 0);   // keep
        targetImage->SetMaterial(m);
    }
    if (staticReMask) {
        auto m = StencilWriter();
        m->SetFloat("_Stencil", stencilID);
        // Where the stencil already equals the ID nothing needs restoring; elsewhere the test
        // fails and the fail operation writes the ID back. This lets the re-mask's shape undo what
        // pieces have erased.
        m->SetFloat("_StencilComp", 3);
        m->SetFloat("_StencilOpFail", 2);
        // Only the bits set in the ID are written: an ID of 5 touches bits 0 and 2.
        m->SetFloat("_StencilWriteMask", stencilID);
        staticReMask->SetMaterial(m);
        updateStatic = true;
    }
    maskMaterial = std::make_shared<Material>("UI/stencil_mask");
}

void MaskStencil::OnEnable() {
    if (!m_firstEnable) return;
    m_firstEnable = false;
    if (!updateStatic) return;
    // The search starts at the parent and takes the nearest ancestor with the effect mask. Without
    // one, following is switched off for good by the line after the loop.
    for (SceneObject* o = Owner().Parent(); o; o = o->Parent())
        if (o->GetComponent<UIEffectMask>()) {
            staticParent = platform::Ref<SceneObject>(o);
            return;
        }
    updateStatic = false;
}

void MaskStencil::OnUpdate() {
    if (!updateStatic || !staticReMask || !staticParent) return;
    staticReMask->Owner().SetPosition(staticParent->Position());
}

UIRectangle* MaskStencil::OwnRect() const { return Owner().GetComponent<UIRectangle>(); }

void MaskStencil::clearContent(UIRectangle& content, Vec2 anchoredPos) {
    listMaskImage.clear();
    content.SetAnchorMin({0.5f, 0.5f});
    content.SetAnchorMax({0.5f, 0.5f});
    UIRectangle* own = OwnRect();
    content.SetSizeDelta(own ? own->Size() : Vec2{});
    content.SetAnchoredPosition(anchoredPos);
    // The loop runs over a copy of the list, so destroying children cannot disturb it.
    std::vector<SceneObject*> children = content.Owner().Children();
    for (SceneObject* child : children)
        if (child && !child->IsDestroyed()) Owner().GetScene().Destroy(child);
}

void MaskStencil::Init(Vec2 maskSize, int totalRow, int totalColumn) {
    UIRectangle* own = OwnRect();
    const float W = own ? own->Size().x : 0;
    if (maskContent) clearContent(*maskContent, {0, 0});
    mask_row = totalRow;
    mask_column = totalColumn;
    const bool cells = mask_row > 0 && mask_column > 0;
    if (!cells) GetEngine().Log().Write(platform::LogType::Warning, "MaskStencil.Init: a grid of " + std::to_string(totalRow) + " x " + std::to_string(totalColumn) + " cells has no cells");
    // Spacing is the width of one column, and scale fits a piece's mask_width into it. W 600,
    // mask_width 150 and 4 columns give spacing 150 and scale 1.
    mask_scale = cells ? W / mask_width / mask_column : 0;
    mask_spacing = cells ? W / mask_column : 0;
    mask_count = 0;
    const float S = mask_scale, P = mask_spacing;
    // The line offset shrinks with the cells but not below 0.4 of its size: a scale of 0.25 still
    // uses 0.4.
    const float m = std::max(S, 0.4f);
    if (lineContent) clearContent(*lineContent, {line_offset.x * m, line_offset.y * m});
    listMaskPos.clear();

    // clearContent has just set this size to the component's own, so the grid is centred on the
    // same area W was taken from.
    Vec2 content = maskContent ? maskContent->SizeDelta() : (own ? own->Size() : Vec2{});
    // Centre of the first column, measured from the middle of the content. With scale 1,
    // maskSize.x 200, mask_sx 25 and content 600 wide it is 75 - 300 = -225; at spacing 150 the
    // fourth column lands at 225.
    const float bx = S * (maskSize.x / 2 - mask_sx) - content.x / 2;
    const float by = S * (maskSize.y / 2 - mask_sy) - content.y / 2;
    // Zero cells skip the loop, which would otherwise divide by mask_column. listMaskPos then
    // stays empty and AddMask places nothing.
    const int total = cells ? mask_row * mask_column : 0;
    for (int i = 0; i < total; ++i) {
        const int r = i / mask_column, c = i % mask_column;
        // Cells are numbered from the top row down while y grows upwards, so the row is flipped:
        // of 3 rows, row 0 gets by + 2P and row 2 gets by.
        Vec2 pos{bx + P * c, by + P * (mask_row - 1 - r)};
        if (lineContent) {
            SceneObject* line = Owner().GetScene().CreateObject("line" + std::to_string(i + 1), &lineContent->Owner());
            line->AddComponent<UIRectangle>();
            auto* raw = line->AddComponent<platform::RawImage>();
            raw->SetTexture(lineTex);
            raw->SetNativeSize();
            raw->raycastTarget = false;
            PlaceCell(*line, pos, S);
        }
        listMaskPos.push_back(pos);
    }

    // Init can run again for a new grid; the flag prevents a second listener, which would place
    // two pieces per click.
    if (!m_clickArmed)
        if (auto* button = Owner().GetComponent<platform::Button>()) {
            // The listener holds a checked reference instead of a bare this, so a click after this
            // component is gone does nothing.
            platform::Ref<MaskStencil> self(this);
            button->AddListener([self] {
                if (self) self->OnClick();
            });
            m_clickArmed = true;
        }
}

void MaskStencil::OnClick() {
    if (mask_column <= 0) return;
    const int r = mask_count / mask_column, c = mask_count % mask_column;
    const bool lastRow = r + 1 == mask_row;
    // The sprite depends on whether the cell is in the first column and in the last row. In a grid
    // of 3 rows and 4 columns, cell 0 takes sprite 0, cell 1 sprite 2, cell 8 sprite 3 and cell 9
    // sprite 1.
    const int index = c == 0 ? (lastRow ? 3 : 0) : (lastRow ? 1 : 2);
    AddMask(index, 0, 0);
}

void MaskStencil::AddMask(int spIndex, int, int) {
    if (spIndex < 0) {
        GetEngine().Log().Write(platform::LogType::Warning, "MaskStencil.AddMask: negative sprite index " + std::to_string(spIndex));
        return;
    }
    if (spIndex >= static_cast<int>(maskSprites.size())) return;
    // A full grid ends here, so further clicks change nothing.
    if (mask_count >= static_cast<int>(listMaskPos.size()) || !maskContent) return;
    SceneObject* piece = Owner().GetScene().CreateObject("mask" + std::to_string(mask_count + 1), &maskContent->Owner());
    piece->AddComponent<UIRectangle>();
    auto* image = piece->AddComponent<platform::UIImage>();
    image->SetSprite(maskSprites[spIndex]);
    image->SetNativeSize();
    image->raycastTarget = false;
    PlaceCell(*piece, listMaskPos[mask_count], mask_scale);
    // maskMaterial comes from OnCreate, which must have run before the first piece is added.
    image->SetMaterial(maskMaterial);
    maskMaterial->SetFloat("_Stencil", stencilID);
    maskMaterial->SetFloat("_StencilComp", 8); // always
    // A zeroed stencil no longer equals a non-zero stencilID, so the target image is cut out there
    // if it draws after the piece.
    maskMaterial->SetFloat("_StencilOp", 1);   // zero: the piece clears the stencil
    listMaskImage.emplace_back(image);
    ++mask_count;
}

// Edits the images' current materials in place, so it relies on OnCreate having given them their
// own. Pieces added later take the new ID in AddMask.
void MaskStencil::SetStencil(float id, float mask) {
    stencilID = id;
    writeMask = mask;
    if (baseImage) {
        baseImage->GetMaterial()->SetFloat("_Stencil", stencilID);
        baseImage->GetMaterial()->SetFloat("_StencilWriteMask", writeMask);
    }
    if (targetImage) targetImage->GetMaterial()->SetFloat("_Stencil", stencilID);
    if (staticReMask) {
        staticReMask->GetMaterial()->SetFloat("_Stencil", stencilID);
        staticReMask->GetMaterial()->SetFloat("_StencilWriteMask", stencilID);
    }
    for (auto& piece : listMaskImage)
        if (piece) piece->GetMaterial()->SetFloat("_Stencil", stencilID);
}

// --- MaskImage ----------------------------------------------------------------------------

void MaskImage::OnCreate() {
    UIImage::OnCreate();
    if (!HasOwnMaterial() || Owner().Name() != "UI/ui_tex_mask") SetMaterial(std::make_shared<Material>("UI/ui_tex_mask"));
    // Comes after the material is settled, because the texture is stored on whichever material is
    // current.
    if (templateMaskTex) SetMaskTex(templateMaskTex);
}

void MaskImage::SetMaskTex(std::shared_ptr<platform::Texture> texture) { GetMaterial()->SetTexture("_MaskTex", std::move(texture)); }

} // namespace velmor
