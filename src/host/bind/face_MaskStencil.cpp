// The scripts' faces of MaskStencil and MaskImage (global table). Vectors cross as several
// numbers (Init's piece size); line_offset and the list of sprites as Lua arrays.
#include "host/bind/Bindings.h"
#include "host/ui/MaskStencil.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

namespace lua = platform::lua;
using platform::Sprite;
using platform::Texture;
using platform::UIImage;
using platform::UIRectangle;

namespace {
// Reads one coordinate by name first and falls back to its place in the array. The choice is made
// for each coordinate on its own, so {x = 3, y = 4}, {3, 4} and {3, y = 4} all give 3 and 4.
float Number(const lua::LuaTable& t, const char* key, int index) {
    lua::LuaValue v = t.Get(key);
    if (v.IsNil()) v = t.Get(index);
    return static_cast<float>(v.AsNumber());
}
} // namespace

void BindMaskStencil(lua::Registry& r) {
    using M = MaskStencil;
    // Members held as Ref are unwrapped to a plain pointer for the getter and wrapped again in the
    // setter, so the component stores a Ref and not the pointer a script handed in.
    r.Class<M, platform::Component>("", "MaskStencil")
        .Method("Init", [](M& m, float w, float h, int rows, int columns) { m.Init({w, h}, rows, columns); })
        .Method("AddMask", &M::AddMask, lua::Defaults(0, 0))
        .Method("SetStencil", &M::SetStencil)
        .Property("baseImage", [](M& m) { return m.baseImage.Get(); }, [](M& m, UIImage* i) { m.baseImage = platform::Ref<UIImage>(i); })
        .Property("targetImage", [](M& m) { return m.targetImage.Get(); }, [](M& m, UIImage* i) { m.targetImage = platform::Ref<UIImage>(i); })
        .Property(
            "maskSprites",
            [](M& m) {
                // A new array is built on each read. Adding to the returned table in a script
                // leaves maskSprites as it was; the table has to be assigned back.
                lua::LuaValue::Array items;
                for (auto& s : m.maskSprites) items.push_back(lua::LuaValue::Object(s));
                return lua::LuaValue::FromArray(std::move(items));
            },
            [](M& m, lua::LuaTable t) {
                // Cleared before the table is looked at, so assigning nil empties the list.
                m.maskSprites.clear();
                // Lua arrays count from 1, hence the start value and the inclusive bound.
                for (size_t i = 1; t && i <= t.Length(); ++i) {
                    lua::LuaValue v = t.Get(static_cast<int>(i));
                    const lua::ObjectValue* o = v.AsObjectValue();
                    // An entry needs both a Sprite pointer and an owner, because the stored
                    // element is built from the two together and shares that ownership. Others are
                    // skipped without an error and later ones move down: {a, 5, b} ends as a at 0
                    // and b at 1.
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
        .Property("line_offset", [](M& m) { return lua::LuaValue::FromArray({m.line_offset.x, m.line_offset.y}); },
                  [](M& m, lua::LuaTable t) {
                      // Unlike maskSprites, nil here leaves the old value in place. {10, 20} sets
                      // x to 10 and y to 20.
                      if (t) m.line_offset = {Number(t, "x", 1), Number(t, "y", 2)};
                  })
        .Property("stencilID", &M::stencilID)
        .Property("writeMask", &M::writeMask)
        .Property("Mask_Scale", &M::Mask_Scale, lua::ReadOnly);
}

// The getter asks the image's material on each read and keeps no copy, so scripts see the texture
// bound under _MaskTex at that moment.
void BindMaskImage(lua::Registry& r) {
    r.Class<MaskImage, UIImage>("", "MaskImage")
        // Listed read-only for scripts: the mask texture the material holds.
        .Property("maskTex", [](MaskImage& i) { return i.GetMaterial()->GetTexture("_MaskTex"); }, lua::ReadOnly);
}

} // namespace velmor
