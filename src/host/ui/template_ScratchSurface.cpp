// The template types of the scratch-off surface, BrushRender and MaskRender: the serialized
// fields they read.
#include "host/ui/ScratchSurface.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;

namespace {

void ReadMaskRender(MaskRender& m, const FieldReader& f) {
    // The texture is set only when the template supplies one, so a missing field leaves the
    // present rubber in place. listRubbers has no such test and is replaced on every read.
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
    // No fallback is passed, unlike the numeric fields around it, which keep their current values
    // when absent.
    m.rubButton = platform::Ref<platform::SceneObject>(f.Object("rubButton"));
    m.rubBrush = f.Int("rubBrush", m.rubBrush);
}

} // namespace

void RegisterScratchSurfaceTemplates(platform::ComponentTypes& types) {
    types.Register<BrushRender>(
        "BrushRender",
        [](BrushRender& b, const FieldReader& f) {
            // Same rule as in ReadMaskRender: no texture in the template means no call to the
            // setter.
            if (auto t = f.AssetAs<platform::Texture>("rubberTexture")) b.SetRubberTexture(t);
        },
        {"rubberTexture"});
    // The names must stay in step with ReadMaskRender; rubberTexture is listed for both types
    // because each reads it for itself.
    types.Register<MaskRender>("MaskRender", ReadMaskRender,
                               {"rubberTexture", "listRubbers", "sx", "sy", "swidth", "sheight", "rubber_sx",
                                "rubber_sy", "rubber_width", "rubline", "rubButton", "rubBrush"});
}

} // namespace velmor
