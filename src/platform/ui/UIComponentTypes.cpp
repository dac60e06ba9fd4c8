/*
 * Fills the component-type registry with the UI types: for each, a name, a function that copies
 * template fields into a component, and the list of keys that function asks for. Most readers pass
 * the component's current value as the fallback, so a template states just what differs from the
 * component's defaults. Fields common to graphics go through ReadGraphic and GraphicFields, which
 * Image, RawImage and Text share. The readers of text fields and of node rectangles are open to
 * other component types as well.
 */
#include "platform/ui/UIComponentTypes.h"
#include "platform/ui/ControlTypes.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Button.h"
#include "platform/ui/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIRectangle.h"

namespace velmor::platform {

using nlohmann::json;

namespace {

// Callers index and convert the elements without further checks, so this has to hold first: an
// array of exactly `n` entries, all numeric. A null pointer, as for an absent field, gives false.
bool Numbers(const json* v, size_t n) {
    if (!v || !v->is_array() || v->size() != n) return false;
    for (const auto& e : *v)
        if (!e.is_number()) return false;
    return true;
}

// {"shader": "UI/Name", "floats": {"_Stencil": 1}, "colors": {"_Color": [1, 0, 0, 1]}}
MaterialPtr MaterialField(const FieldReader& f, std::string_view name) {
    // Each call builds a new material, so two components with equal material fields still get
    // separate ones. A field that is absent or not an object gives nullptr. Inside it, an entry of
    // the wrong kind is skipped alone: a colour with three numbers is dropped while the floats
    // beside it still apply.
    const json* v = f.Raw(name);
    if (!v || !v->is_object()) return nullptr;
    auto m = std::make_shared<Material>(v->value("shader", std::string(Material::kDefaultUIShader)));
    if (auto it = v->find("floats"); it != v->end() && it->is_object())
        for (const auto& [k, x] : it->items())
            if (x.is_number()) m->SetFloat(k, x.get<float>());
    if (auto it = v->find("colors"); it != v->end() && it->is_object())
        for (const auto& [k, x] : it->items())
            if (Numbers(&x, 4)) m->SetColor(k, {x[0].get<float>(), x[1].get<float>(), x[2].get<float>(), x[3].get<float>()});
    return m;
}

void ReadGraphic(Graphic& g, const FieldReader& f) {
    g.SetColor(f.Rgba("color", g.GetColor()));
    g.raycastTarget = f.Bool("raycastTarget", g.raycastTarget);
    // Set only when the template describes a material; otherwise the graphic keeps the one it has.
    if (auto m = MaterialField(f, "material")) g.SetMaterial(m);
}

std::vector<std::string> GraphicFields(std::vector<std::string> own) {
    // These are the keys ReadGraphic asks for; a field added there belongs here too, which updates
    // the three graphic types at once.
    own.insert(own.end(), {"color", "raycastTarget", "material"});
    return own;
}

// A name is tied to its enumerator by its position in the table alone, so the order must follow
// the enum's declaration. In kAnchors, "MiddleLeft" stands at index 3 and TextAnchor::MiddleLeft
// is 3; inserting a name in the middle would shift the meaning of all those after it.
const char* const kRenderModes[] = {"ScreenSpaceOverlay", "ScreenSpaceCamera"};
const char* const kScaleModes[] = {"ConstantPixelSize", "ScaleWithScreenSize"};
const char* const kImageTypes[] = {"Simple", "Sliced", "Filled"};
const char* const kFillMethods[] = {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"};
const char* const kAnchors[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
const char* const kHorizontalWrap[] = {"Wrap", "Overflow"};
const char* const kVerticalWrap[] = {"Truncate", "Overflow"};

} // namespace

void ReadTextFields(Text& t, const FieldReader& f) {
    ReadGraphic(t, f);
    // Text and font have no fallback to the current value, unlike the fields below: what the
    // reader returns replaces what the component held.
    t.SetText(f.String("text"));
    t.SetFont(f.AssetAs<Font>("font"));
    t.SetFontSize(f.Int("fontSize", t.FontSize()));
    t.SetLineSpacing(f.Float("lineSpacing", t.LineSpacing()));
    t.SetAlignment(f.Enum("alignment", t.Alignment(), kAnchors));
    t.SetSupportRichText(f.Bool("richText", t.SupportRichText()));
    t.SetHorizontalOverflow(f.Enum("horizontalOverflow", t.HorizontalOverflow(), kHorizontalWrap));
    t.SetVerticalOverflow(f.Enum("verticalOverflow", t.VerticalOverflow(), kVerticalWrap));
}

UIRectangle* RectangleAt(const FieldReader& f, std::string_view name) {
    SceneObject* o = f.Object(name);
    if (!o) return nullptr;
    UIRectangle* r = o->GetComponent<UIRectangle>();
    return r ? r : o->AddComponent<UIRectangle>();
}

std::vector<std::string> TextFieldNames() {
    return GraphicFields({"text", "font", "fontSize", "lineSpacing", "alignment", "richText", "horizontalOverflow",
                          "verticalOverflow"});
}

void RegisterUIComponentTypes(ComponentTypes& types) {
    // A graphic or canvas added earlier may have added the rectangle already: reuse it.
    types.Register(
        "UIRectangle",
        [](SceneObject& o) -> Component* {
            UIRectangle* r = o.GetComponent<UIRectangle>();
            return r ? r : o.AddComponent<UIRectangle>();
        },
        [](Component& c, const FieldReader& f) {
            // The cast needs no check because the factory above returns nothing but a UIRectangle.
            auto* r = static_cast<UIRectangle*>(&c);
            r->SetAnchorMin(f.Vector2("anchorMin", r->AnchorMin()));
            r->SetAnchorMax(f.Vector2("anchorMax", r->AnchorMax()));
            r->SetPivot(f.Vector2("pivot", r->Pivot()));
            r->SetSizeDelta(f.Vector2("sizeDelta", r->SizeDelta()));
            // Written last and only when given. The anchored position is derived from the object's
            // local position, and the setters above keep it while they change the shape, so
            // without the field there is nothing to write back.
            if (f.Has("anchoredPosition")) r->SetAnchoredPosition(f.Vector2("anchoredPosition", r->AnchoredPosition()));
        },
        {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"});

    types.Register<Canvas>(
        "Canvas",
        [](Canvas& c, const FieldReader& f) {
            c.renderMode = f.Enum("renderMode", c.renderMode, kRenderModes);
            // The camera is named by reference and assigned without a fallback, whereas the other
            // canvas fields keep their current value.
            c.worldCamera = f.Component<Camera>("worldCamera");
            c.scaleMode = f.Enum("scaleMode", c.scaleMode, kScaleModes);
            c.scaleFactor = f.Float("scaleFactor", c.scaleFactor);
            c.referenceResolution = f.Vector2("referenceResolution", c.referenceResolution);
            c.matchWidthOrHeight = f.Float("matchWidthOrHeight", c.matchWidthOrHeight);
            c.sortingOrder = f.Int("sortingOrder", c.sortingOrder);
        },
        {"renderMode", "worldCamera", "scaleMode", "scaleFactor", "referenceResolution", "matchWidthOrHeight",
         "sortingOrder"});

    // The fallback here is a fixed 0, not the size the camera already has.
    types.Register<Camera>(
        "Camera", [](Camera& c, const FieldReader& f) { c.orthographicSize = f.Float("orthographicSize", 0); },
        {"orthographicSize"});

    types.Register<UIImage>(
        "Image",
        [](UIImage& i, const FieldReader& f) {
            ReadGraphic(i, f);
            i.SetSprite(f.AssetAs<Sprite>("sprite"));
            i.SetType(f.Enum("type", i.GetType(), kImageTypes));
            i.SetFillMethod(f.Enum("fillMethod", i.GetFillMethod(), kFillMethods));
            i.SetFillAmount(f.Float("fillAmount", i.FillAmount()));
            i.SetFillOrigin(f.Int("fillOrigin", i.FillOrigin()));
            i.SetFillClockwise(f.Bool("fillClockwise", i.FillClockwise()));
            i.SetFillCenter(f.Bool("fillCenter", i.FillCenter()));
        },
        GraphicFields({"sprite", "type", "fillMethod", "fillAmount", "fillOrigin", "fillClockwise", "fillCenter"}));

    types.Register<RawImage>(
        "RawImage",
        [](RawImage& r, const FieldReader& f) {
            ReadGraphic(r, f);
            r.SetTexture(f.AssetAs<Texture>("texture"));
            const json* uv = f.Raw("uvRect");
            // A `uvRect` that is not exactly four numbers is ignored as a whole, leaving the
            // current rectangle.
            if (Numbers(uv, 4))
                r.SetUVRect({(*uv)[0].get<float>(), (*uv)[1].get<float>(), (*uv)[2].get<float>(), (*uv)[3].get<float>()});
        },
        GraphicFields({"texture", "uvRect"}));

    // Uses the same two functions that the header offers to types derived from Text, so their
    // shared fields are read alike.
    types.Register<Text>("Text", ReadTextFields, TextFieldNames());

    types.Register<Button>(
        "Button", [](Button& b, const FieldReader& f) { b.interactable = f.Bool("interactable", true); },
        {"interactable"});
    // The control types go into the same registry, so a caller needs just this one call for both
    // sets.
    RegisterControlComponentTypes(types);
}

} // namespace velmor::platform
