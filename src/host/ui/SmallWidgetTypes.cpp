#include "host/ui/SmallWidgetTypes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "host/ui/AnimEvents.h"
#include "host/ui/BlendColor.h"
#include "host/ui/EmojiText.h"
#include "host/ui/FitSafeArea.h"
#include "host/ui/Gradient.h"
#include "host/ui/GraphicOutline.h"
#include "host/ui/ProgressBar.h"
#include "host/ui/UIButtonScale.h"
#include "host/ui/UIPolygon.h"
#include "platform/ui/UIComponentTypes.h"

namespace velmor {

using platform::FieldReader;
using platform::SceneObject;

namespace {

// An enumeration field given as its number or as one of its names.
template <class E, size_t N>
E EnumField(const FieldReader& f, std::string_view name, E fallback, const char* const (&names)[N]) {
    const nlohmann::json* v = f.Raw(name);
    if (!v) return fallback;
    if (v->is_number_integer()) {
        int i = v->get<int>();
        return i >= 0 && i < static_cast<int>(N) ? static_cast<E>(i) : fallback;
    }
    if (v->is_string())
        for (size_t i = 0; i < N; ++i)
            if (v->get<std::string>() == names[i]) return static_cast<E>(i);
    return fallback;
}

// [r, g, b, a] with channels 0..1 ([r, g, b] is opaque), or "#RRGGBB" / "#RRGGBBAA".
platform::Color ColorField(const FieldReader& f, std::string_view name, platform::Color fallback) {
    const nlohmann::json* v = f.Raw(name);
    if (v && v->is_array() && (v->size() == 3 || v->size() == 4) &&
        std::all_of(v->begin(), v->end(), [](const nlohmann::json& e) { return e.is_number(); }))
        return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(), v->size() == 4 ? (*v)[3].get<float>() : 1.0f};
    if (v && v->is_string()) {
        std::string s = v->get<std::string>();
        if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9) &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            unsigned long x = std::stoul(s.substr(1), nullptr, 16);
            if (s.size() == 7) x = (x << 8) | 0xff;
            return {((x >> 24) & 0xff) / 255.0f, ((x >> 16) & 0xff) / 255.0f, ((x >> 8) & 0xff) / 255.0f,
                    (x & 0xff) / 255.0f};
        }
    }
    return fallback;
}

const char* const kBarTypes[] = {"UVClip", "MaskClip", "InMaskClip", "Extend"};
const char* const kProgressTypes[] = {"Horizontal", "Vertical"};
const char* const kOutlineTypes[] = {"Raw", "Out"};
const char* const kBlendModes[] = {"Multiply", "Additive", "Subtractive", "Override"};

void ReadGradient(GradientModifier& g, const FieldReader& f) {
    g.SetGradientOffsetVertical(f.Float("gradientOffsetVertical", g.GradientOffsetVertical()));
    g.SetGradientOffsetHorizontal(f.Float("gradientOffsetHorizontal", g.GradientOffsetHorizontal()));
    g.SetSplitTextGradient(f.Bool("splitTextGradient", g.SplitTextGradient()));
}

} // namespace

void RegisterSmallWidgetTypes(platform::ComponentTypes& types) {
    types.Register<AnimEvents>("AnimEvents", {}, {}); // its function comes from the scripts

    types.Register<ProgressBar>(
        "ProgressBar",
        [](ProgressBar& p, const FieldReader& f) {
            p.LinkObjects(f.Object("FillArea"), f.Object("Bar"), f.Object("Blink"), f.Object("Mask"));
            p.minValue = f.Float("minValue", p.minValue);
            p.maxValue = f.Float("maxValue", p.maxValue);
            p.progressType = EnumField(f, "progressType", p.progressType, kProgressTypes);
            p.barType = EnumField(f, "barType", p.barType, kBarTypes);
            p.m_Value = f.Float("m_Value", p.m_Value);
            p.cdStart = f.Bool("cdStart", p.cdStart);
            p.editor = f.Bool("editor", p.editor);
            p.cd = f.Float("cd", p.cd);
        },
        {"FillArea", "Bar", "Blink", "Mask", "minValue", "maxValue", "progressType", "barType", "m_Value", "cdStart",
         "editor", "cd"});

    types.Register<ToggleSilder>(
        "ToggleSilder",
        [](ToggleSilder& t, const FieldReader& f) {
            for (SceneObject* o : f.Objects("listToggles")) t.listToggles.emplace_back(o);
            t.toggleMark = f.Object("toggleMark");
            t.toggleValue = f.Int("toggleValue", t.toggleValue);
        },
        {"listToggles", "toggleMark", "toggleValue"});

    types.Register<FitSafeArea>("FitSafeArea", {}, {});

    types.Register<GraphicOutline>(
        "GraphicOutline",
        [](GraphicOutline& g, const FieldReader& f) { g.otype = EnumField(f, "otype", g.otype, kOutlineTypes); },
        {"otype"});

    types.Register<UIButtonScale>(
        "UIButtonScale",
        [](UIButtonScale& b, const FieldReader& f) {
            b.tweenTarget = f.Object("tweenTarget");
            b.hover = f.Vector3("hover", b.hover);
            b.pressed = f.Vector3("pressed", b.pressed);
            b.duration = f.Float("duration", b.duration);
        },
        {"tweenTarget", "hover", "pressed", "duration"});

    // A text with its fields; its emoji come from the engine's built-in "emoji" resources. A
    // material of the template's own (made for this text alone) is given the atlas.
    types.Register<EmojiText>(
        "EmojiText",
        [](EmojiText& t, const FieldReader& f) {
            platform::ReadTextFields(t, f);
            if (f.Raw("material")) t.GiveMaterialTheAtlas();
        },
        platform::TextFieldNames());

    types.Register<PolygonShape2D>(
        "PolygonShape2D",
        [](PolygonShape2D& p, const FieldReader& f) {
            const nlohmann::json* v = f.Raw("points");
            if (!v || !v->is_array()) return;
            for (const auto& e : *v)
                if (e.is_array() && e.size() == 2 && e[0].is_number() && e[1].is_number())
                    p.points.push_back({e[0].get<float>(), e[1].get<float>()});
        },
        {"points"});
    // Its graphic fields (colour, raycastTarget) do not matter: it draws nothing.
    types.Register<UIPolygon>("UIPolygon", {}, {});

    types.Register<BlendColor>(
        "BlendColor",
        [](BlendColor& b, const FieldReader& f) {
            b.SetBlendMode(EnumField(f, "blendMode", b.GetBlendMode(), kBlendModes));
            b.SetColor(ColorField(f, "color", b.GetColor()));
        },
        {"blendMode", "color"});

    types.Register<GradientColor>(
        "GradientColor",
        [](GradientColor& g, const FieldReader& f) {
            g.SetColorTop(ColorField(f, "colorTop", g.colorTop()));
            g.SetColorBottom(ColorField(f, "colorBottom", g.colorBottom()));
            g.SetColorLeft(ColorField(f, "colorLeft", g.colorLeft()));
            g.SetColorRight(ColorField(f, "colorRight", g.colorRight()));
            ReadGradient(g, f);
        },
        {"colorTop", "colorBottom", "colorLeft", "colorRight", "gradientOffsetVertical", "gradientOffsetHorizontal",
         "splitTextGradient"});

    types.Register<GradientAlpha>(
        "GradientAlpha",
        [](GradientAlpha& g, const FieldReader& f) {
            g.SetAlphaTop(f.Float("alphaTop", g.alphaTop()));
            g.SetAlphaBottom(f.Float("alphaBottom", g.alphaBottom()));
            g.SetAlphaLeft(f.Float("alphaLeft", g.alphaLeft()));
            g.SetAlphaRight(f.Float("alphaRight", g.alphaRight()));
            ReadGradient(g, f);
        },
        {"alphaTop", "alphaBottom", "alphaLeft", "alphaRight", "gradientOffsetVertical", "gradientOffsetHorizontal",
         "splitTextGradient"});
}

} // namespace velmor
