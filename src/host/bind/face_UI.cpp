// The UI layer as scripts see it: rectangles, canvases, graphics (images, raw images, text)
// and the textures and sprites they show, under `Engine`. Vectors and colours are taken as one
// value or as their numbers (platform/lua/ValueGlue.h) and returned as several numbers.
// See docs/script-engine-api.md.
#include <algorithm>
#include <tuple>

#include "host/bind/Bindings.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"

namespace velmor {

namespace {
using namespace platform;
using Pair = std::tuple<float, float>;
using Quad = std::tuple<float, float, float, float>;

// A tuple reaches Lua as separate results, so a script writes local x, y = u:GetPivot() and no
// table is made.
Pair P(Vec2 v) { return {v.x, v.y}; }
// The order is position, then size: x, y, width, height. Scripts unpack by place, so changing the
// order would break them without any compile error.
Quad Q(Rect r) { return {r.x, r.y, r.width, r.height}; }
} // namespace

// Base classes are registered ahead of the classes that name them here: Graphic comes before
// Image, RawImage and Text. Most getters go through P or Q to return plain numbers, and
// enumerations cross as integers in both directions.
void BindUITypes(lua::Registry& r) {
    r.Class<Texture>("Engine", "Texture")
        .Property("name", [](Texture& t) { return t.Name(); }, lua::ReadOnly)
        .Property("width", &Texture::Width, lua::ReadOnly)
        .Property("height", &Texture::Height, lua::ReadOnly);
    // Scripts can inspect a sprite but not alter it: both properties are read-only and the two
    // methods only return numbers.
    r.Class<Sprite>("Engine", "Sprite")
        .Property("name", [](Sprite& s) { return s.Name(); }, lua::ReadOnly)
        .Property("texture", &Sprite::GetTexture, lua::ReadOnly)
        .Method("GetRect", [](Sprite& s) { return Q(s.Region()); })
        .Method("GetBorder", [](Sprite& s) {
            // The four numbers are left, bottom, right, top. They are edge widths, so the third
            // and fourth must not be read as a width and height the way GetRect's are.
            auto b = s.Borders();
            return Quad{b.left, b.bottom, b.right, b.top};
        });

    // Getters are wrapped to split the vector into numbers, while the setters are bound directly
    // because the glue already accepts a Vec2 as one value or as two numbers. Width and height are
    // read-only; a script changes the size through SetSizeDelta or SetSizeWithCurrentAnchors.
    r.Class<UIRectangle, Component>("Engine", "UIRectangle")
        .Property("width", [](UIRectangle& u) { return u.Size().x; }, lua::ReadOnly)
        .Property("height", [](UIRectangle& u) { return u.Size().y; }, lua::ReadOnly)
        .Method("GetAnchoredPosition", [](UIRectangle& u) { return P(u.AnchoredPosition()); })
        .Method("SetAnchoredPosition", &UIRectangle::SetAnchoredPosition)
        .Method("GetAnchorMin", [](UIRectangle& u) { return P(u.AnchorMin()); })
        .Method("SetAnchorMin", &UIRectangle::SetAnchorMin)
        .Method("GetAnchorMax", [](UIRectangle& u) { return P(u.AnchorMax()); })
        .Method("SetAnchorMax", &UIRectangle::SetAnchorMax)
        .Method("GetPivot", [](UIRectangle& u) { return P(u.Pivot()); })
        .Method("SetPivot", &UIRectangle::SetPivot)
        .Method("GetSizeDelta", [](UIRectangle& u) { return P(u.SizeDelta()); })
        .Method("SetSizeDelta", &UIRectangle::SetSizeDelta)
        .Method("GetSize", [](UIRectangle& u) { return P(u.Size()); })
        .Method("SetSizeWithCurrentAnchors",
                [](UIRectangle& u, int axis, float size) {
                    // Only 1 selects the vertical axis. Any other number, such as 0, 2 or -1,
                    // means horizontal and raises no error.
                    u.SetSizeWithCurrentAnchors(axis == 1 ? UIRectangle::Axis::Vertical : UIRectangle::Axis::Horizontal,
                                                size);
                })
        .Method("GetWorldRect", [](UIRectangle& u) { return Q(u.WorldRect()); })
        .Method("ContainsScreenPoint", [](UIRectangle& u, Vec2 p) { return u.ContainsScreenPoint(p); });

    // Only sortingOrder can be written from scripts. The scale is reported as EffectiveScaleFactor
    // computes it, and renderMode as the number of its enumerator.
    r.Class<Canvas, Component>("Engine", "Canvas")
        .Property("sortingOrder", [](Canvas& c) { return c.sortingOrder; }, [](Canvas& c, int o) { c.sortingOrder = o; })
        .Property("renderMode", [](Canvas& c) { return static_cast<int>(c.renderMode); }, lua::ReadOnly)
        .Property("scaleFactor", &Canvas::EffectiveScaleFactor, lua::ReadOnly)
        .Method("GetPixelRect", [](Canvas& c) { return Q(c.PixelRect()); })
        .Method("GetReferenceResolution", [](Canvas& c) { return P(c.referenceResolution); });

    // What images, raw images and text have in common is registered once here, and those three
    // classes name Graphic as their base.
    r.Class<Graphic, Component>("Engine", "Graphic")
        .Property("raycastTarget", [](Graphic& g) { return g.raycastTarget; },
                  [](Graphic& g, bool on) { g.raycastTarget = on; })
        .Method("GetColor", [](Graphic& g) {
            // Returned in the order SetColor takes them, so the values can be passed straight
            // back. Keep the fourth one: calling SetColor with three numbers makes a half
            // transparent graphic opaque.
            Color c = g.GetColor();
            return Quad{c.r, c.g, c.b, c.a};
        })
        .Method("SetColor", [](Graphic& g, Color c) { g.SetColor(c); }) // alpha 1 when left out
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty);

    // The numbers for type and fillMethod are clamped before the cast, so a script cannot store a
    // value outside the range: type 7 becomes 2 and fillMethod -1 becomes 0. The limits 2 and 4
    // are written out by hand and must grow if an enumerator is added. fillAmount and fillOrigin
    // are passed on unclamped, which leaves their range to UIImage.
    r.Class<UIImage, Graphic>("Engine", "Image")
        .Property("sprite", &UIImage::GetSprite, [](UIImage& i, std::shared_ptr<Sprite> s) { i.SetSprite(std::move(s)); })
        .Property("type", [](UIImage& i) { return static_cast<int>(i.GetType()); },
                  [](UIImage& i, int t) { i.SetType(static_cast<UIImage::Type>(std::clamp(t, 0, 2))); })
        .Property("fillMethod", [](UIImage& i) { return static_cast<int>(i.GetFillMethod()); },
                  [](UIImage& i, int m) { i.SetFillMethod(static_cast<UIImage::FillMethod>(std::clamp(m, 0, 4))); })
        .Property("fillAmount", &UIImage::FillAmount, [](UIImage& i, float a) { i.SetFillAmount(a); })
        .Property("fillOrigin", &UIImage::FillOrigin, [](UIImage& i, int o) { i.SetFillOrigin(o); })
        .Method("SetNativeSize", &UIImage::SetNativeSize);

    // SetUVRect takes four separate numbers in the order GetUVRect returns them, so
    // i:SetUVRect(i:GetUVRect()) leaves the rectangle as it was.
    r.Class<RawImage, Graphic>("Engine", "RawImage")
        .Property("texture", &RawImage::GetTexture,
                  [](RawImage& i, std::shared_ptr<Texture> t) { i.SetTexture(std::move(t)); })
        .Method("GetUVRect", [](RawImage& i) { return Q(i.UVRect()); })
        .Method("SetUVRect", [](RawImage& i, float x, float y, float w, float h) { i.SetUVRect({x, y, w, h}); })
        .Method("SetNativeSize", &RawImage::SetNativeSize);

    // Alignment is clamped to 0 through 8 before the cast to TextAnchor, so 12 is stored as 8.
    // Font size and line spacing go to Text as given, with no limit applied here.
    r.Class<Text, Graphic>("Engine", "Text")
        .Property("text", &Text::GetText, [](Text& t, const std::string& s) { t.SetText(s); })
        .Property("fontSize", &Text::FontSize, [](Text& t, int size) { t.SetFontSize(size); })
        .Property("lineSpacing", &Text::LineSpacing, [](Text& t, float s) { t.SetLineSpacing(s); })
        .Property("alignment", [](Text& t) { return static_cast<int>(t.Alignment()); },
                  [](Text& t, int a) { t.SetAlignment(static_cast<TextAnchor>(std::clamp(a, 0, 8))); })
        .Property("supportRichText", &Text::SupportRichText, [](Text& t, bool on) { t.SetSupportRichText(on); })
        .Method("GetPreferredSize", [](Text& t) { return P(t.PreferredSize()); });
}

} // namespace velmor
