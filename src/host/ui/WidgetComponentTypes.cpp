/*
 * Fills the host's widget components from the serialized fields of a panel template.
 * RegisterWidgetComponentTypes hands the type registry a template name, a reader and a list of
 * field names for each kind. The readers copy values from the FieldReader into the component's
 * members. A field's string appears both in the reader and in the list, so a renamed or added
 * field has to change in both.
 */
#include "host/ui/WidgetComponentTypes.h"

#include "host/ui/MaskStencil.h"
#include "host/ui/ScratchSurface.h"
#include "host/ui/UIEffect.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

using platform::FieldReader;

namespace {

// Turns the component pointer the reader finds under the field into a Ref, so the readers below
// need not spell out the type twice.
template <class T>
platform::Ref<T> ComponentOf(const FieldReader& f, std::string_view field) {
    return platform::Ref<T>(f.Component<T>(field));
}

void ReadMaskStencil(MaskStencil& m, const FieldReader& f) {
    m.baseImage = ComponentOf<platform::UIImage>(f, "baseImage");
    m.targetImage = ComponentOf<platform::UIImage>(f, "targetImage");
    m.maskSprites = f.AssetsAs<platform::Sprite>("maskSprites");
    m.lineTex = f.AssetAs<platform::Texture>("lineTex");
    m.maskContent = ComponentOf<platform::UIRectangle>(f, "maskContent");
    m.lineContent = ComponentOf<platform::UIRectangle>(f, "lineContent");
    m.staticReMask = ComponentOf<platform::UIImage>(f, "staticReMask");
    // The member's present value goes in as the fallback, so the defaults stay in the class and
    // are not repeated here.
    m.mask_sx = f.Int("mask_sx", m.mask_sx);
    m.mask_sy = f.Int("mask_sy", m.mask_sy);
    m.mask_width = f.Float("mask_width", m.mask_width);
    m.mask_height = f.Float("mask_height", m.mask_height);
    m.line_offset = f.Vector2("line_offset", m.line_offset);
    m.stencilID = f.Float("stencilID", m.stencilID);
    m.writeMask = f.Float("writeMask", m.writeMask);
}

void ReadMaskRender(MaskRender& m, const FieldReader& f) {
    // Set only when the template yields a texture; without one the component keeps what it already
    // has.
    if (auto t = f.AssetAs<platform::Texture>("rubberTexture")) m.SetRubberTexture(t);
    m.listRubbers = f.AssetsAs<platform::Sprite>("listRubbers");
    m.sx = f.Int("sx", m.sx);
    m.sy = f.Int("sy", m.sy);
    m.swidth = f.Float("swidth", m.swidth);
    m.sheight = f.Float("sheight", m.sheight);
    m.rubber_sx = f.Int("rubber_sx", m.rubber_sx);
    m.rubber_sy = f.Int("rubber_sy", m.rubber_sy);
    m.rubber_width = f.Float("rubber_width", m.rubber_width);
    m.rubline = f.Int("rubline", m.rubline);
    m.rubButton = platform::Ref<platform::SceneObject>(f.Object("rubButton"));
    m.rubBrush = f.Int("rubBrush", m.rubBrush);
}

// One reader serves both effect kinds, because UIEffectMask inherits the two orders from
// UIEffectBatch. The mask's stencil values are not read here and start from the class's own
// initial values.
template <class T>
void ReadBatch(T& b, const FieldReader& f) {
    // The orders are stored directly rather than through SetSortingOrder, which would walk the
    // subtree at once; the walk in the late step uses them.
    b.baseOrder = f.Int("baseOrder", b.baseOrder);
    b.offsetOrder = f.Int("offsetOrder", b.offsetOrder);
}

} // namespace

void RegisterWidgetComponentTypes(platform::ComponentTypes& types) {
    types.Register<MaskStencil>("MaskStencil", ReadMaskStencil,
                                {"baseImage", "targetImage", "maskSprites", "lineTex", "maskContent", "lineContent",
                                 "staticReMask", "mask_sx", "mask_sy", "mask_width", "mask_height", "line_offset",
                                 "stencilID", "writeMask"});
    types.Register<MaskImage>(
        "MaskImage",
        [](MaskImage& i, const FieldReader& f) {
            i.SetSprite(f.AssetAs<platform::Sprite>("sprite"));
            i.raycastTarget = f.Bool("raycastTarget", i.raycastTarget);
            // The template calls this field maskTex although the member has another name; the list
            // below must use the template's name.
            i.templateMaskTex = f.AssetAs<platform::Texture>("maskTex");
        },
        {"sprite", "raycastTarget", "maskTex"});
    types.Register<BrushRender>(
        "BrushRender",
        [](BrushRender& b, const FieldReader& f) {
            if (auto t = f.AssetAs<platform::Texture>("rubberTexture")) b.SetRubberTexture(t);
        },
        {"rubberTexture"});
    types.Register<MaskRender>("MaskRender", ReadMaskRender,
                               {"rubberTexture", "listRubbers", "sx", "sy", "swidth", "sheight", "rubber_sx",
                                "rubber_sy", "rubber_width", "rubline", "rubButton", "rubBrush"});
    types.Register<UIEffectBatch>("UIEffectBatch", ReadBatch<UIEffectBatch>, {"baseOrder", "offsetOrder"});
    types.Register<UIEffectMask>("UIEffectMask", ReadBatch<UIEffectMask>, {"baseOrder", "offsetOrder"});
}

} // namespace velmor
