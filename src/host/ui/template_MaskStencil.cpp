// The template types of MaskStencil and MaskImage: the serialized fields they read.
#include "host/ui/MaskStencil.h"
#include "platform/assets/ComponentTypes.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

using platform::FieldReader;

namespace {

// Wraps the component a field refers to in a Ref. T appears only in the result, so the caller has
// to name it.
template <class T>
platform::Ref<T> ComponentOf(const FieldReader& f, std::string_view field) {
    return platform::Ref<T>(f.Component<T>(field));
}

// References and assets are assigned outright with no fallback, so they replace whatever the
// members held. The numbers and line_offset pass their current values and keep them when the
// template has no such field.
void ReadMaskStencil(MaskStencil& m, const FieldReader& f) {
    m.baseImage = ComponentOf<platform::UIImage>(f, "baseImage");
    m.targetImage = ComponentOf<platform::UIImage>(f, "targetImage");
    m.maskSprites = f.AssetsAs<platform::Sprite>("maskSprites");
    m.lineTex = f.AssetAs<platform::Texture>("lineTex");
    m.maskContent = ComponentOf<platform::UIRectangle>(f, "maskContent");
    m.lineContent = ComponentOf<platform::UIRectangle>(f, "lineContent");
    m.staticReMask = ComponentOf<platform::UIImage>(f, "staticReMask");
    m.mask_sx = f.Int("mask_sx", m.mask_sx);
    m.mask_sy = f.Int("mask_sy", m.mask_sy);
    m.mask_width = f.Float("mask_width", m.mask_width);
    m.mask_height = f.Float("mask_height", m.mask_height);
    m.line_offset = f.Vector2("line_offset", m.line_offset);
    m.stencilID = f.Float("stencilID", m.stencilID);
    m.writeMask = f.Float("writeMask", m.writeMask);
}

} // namespace

// Registers both types. The names listed for MaskStencil are the fourteen ReadMaskStencil reads;
// Mask_Scale, which scripts can see, is not among them.
void RegisterMaskStencilTemplates(platform::ComponentTypes& types) {
    types.Register<MaskStencil>("MaskStencil", ReadMaskStencil,
                                {"baseImage", "targetImage", "maskSprites", "lineTex", "maskContent", "lineContent",
                                 "staticReMask", "mask_sx", "mask_sy", "mask_width", "mask_height", "line_offset",
                                 "stencilID", "writeMask"});
    types.Register<MaskImage>(
        "MaskImage",
        [](MaskImage& i, const FieldReader& f) {
            i.SetSprite(f.AssetAs<platform::Sprite>("sprite"));
            i.raycastTarget = f.Bool("raycastTarget", i.raycastTarget);
            // Held in templateMaskTex rather than written to the material here. The scripts'
            // maskTex property reads the material's _MaskTex instead, so the two are different
            // places.
            i.templateMaskTex = f.AssetAs<platform::Texture>("maskTex");
        },
        {"sprite", "raycastTarget", "maskTex"});
}

} // namespace velmor
