// The scripts' faces of MaskStencil and MaskImage (global table). Init's piece size and
// line_offset are vectors (a Vector2, {x =, y =} or {w, h}; Init also takes the two numbers);
// the list of sprites crosses as a Lua array.
#include "host/ui/MaskStencil.h"
#include "host/ui/WidgetFaces.h"
#include "platform/lua/Registry.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

namespace lua = platform::lua;
using platform::Sprite;
using platform::Texture;
using platform::UIImage;
using platform::UIRectangle;

namespace {

void BindMaskStencil(lua::Registry& r) {
    using M = MaskStencil;
    r.Class<M, platform::Component>("", "MaskStencil")
        .Method("Init", &M::Init)
        .Method("AddMask", &M::AddMask, lua::Defaults(0, 0))
        .Method("SetStencil", &M::SetStencil)
        .Property("baseImage", [](M& m) { return m.baseImage.Get(); }, [](M& m, UIImage* i) { m.baseImage = platform::Ref<UIImage>(i); })
        .Property("targetImage", [](M& m) { return m.targetImage.Get(); }, [](M& m, UIImage* i) { m.targetImage = platform::Ref<UIImage>(i); })
        .Property(
            "maskSprites",
            [](M& m) {
                lua::LuaValue::Array items;
                for (auto& s : m.maskSprites) items.push_back(lua::LuaValue::Object(s));
                return lua::LuaValue::FromArray(std::move(items));
            },
            [](M& m, lua::LuaTable t) {
                m.maskSprites.clear();
                for (size_t i = 1; t && i <= t.Length(); ++i) {
                    lua::LuaValue v = t.Get(static_cast<int>(i));
                    const lua::ObjectValue* o = v.AsObjectValue();
                    if (Sprite* s = v.As<Sprite>(); s && o && o->owner) m.maskSprites.emplace_back(o->owner, s);
                }
            })
        .Property("lineTex", &M::lineTex)
        .Property("maskContent", [](M& m) { return m.maskContent.Get(); }, [](M& m, UIRectangle* u) { m.maskContent = platform::Ref<UIRectangle>(u); })
        .Property("lineContent", [](M& m) { return m.lineContent.Get(); }, [](M& m, UIRectangle* u) { m.lineContent = platform::Ref<UIRectangle>(u); })
        .Property("staticReMask", [](M& m) { return m.staticReMask.Get(); }, [](M& m, UIImage* i) { m.staticReMask = platform::Ref<UIImage>(i); })
        .Property("mask_sx", &M::mask_sx)
        .Property("mask_sy", &M::mask_sy)
        .Property("mask_width", &M::mask_width)
        .Property("mask_height", &M::mask_height)
        .Property("line_offset", &M::line_offset)
        .Property("stencilID", &M::stencilID)
        .Property("writeMask", &M::writeMask)
        .Property("Mask_Scale", &M::Mask_Scale, lua::ReadOnly);
}

void BindMaskImage(lua::Registry& r) {
    r.Class<MaskImage, UIImage>("", "MaskImage")
        // Listed read-only for scripts: the mask texture the material holds.
        .Property("maskTex", [](MaskImage& i) { return i.GetMaterial()->GetTexture("_MaskTex"); }, lua::ReadOnly);
}

} // namespace

// Places in the global table's registration order (WidgetFaces.h).
void AddMaskStencilFaces(WidgetFaces& faces) {
    faces.Add(60, BindMaskStencil);
    faces.Add(80, BindMaskImage);
}

} // namespace velmor
