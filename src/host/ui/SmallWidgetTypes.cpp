/*
 * Registers the host's small widgets as template component types, each with a reader that copies
 * template fields into a component and a list of the field names. For plain values the readers
 * pass the member's current value as the fallback, so the defaults stay in the widget classes
 * instead of being repeated here. Types with nothing to read get an empty reader and an empty
 * list. The two gradient types share ReadGradient for the fields they have in common.
 */
#include "host/ui/SmallWidgetTypes.h"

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

// These tables hold names alone, so a name's position is its only tie to an enumerator: keep the
// order in step with the enums when adding or moving an entry.
const char* const kBarTypes[] = {"UVClip", "MaskClip", "InMaskClip", "Extend"};
const char* const kProgressTypes[] = {"Horizontal", "Vertical"};
const char* const kOutlineTypes[] = {"Raw", "Out"};
const char* const kBlendModes[] = {"Multiply", "Additive", "Subtractive", "Override"};

// Goes through the setters rather than the members, with each getter supplying the fallback. A
// field added here must also be added to the name lists of both GradientColor and GradientAlpha.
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
            p.progressType = f.Enum("progressType", p.progressType, kProgressTypes);
            p.barType = f.Enum("barType", p.barType, kBarTypes);
            // Stored as it comes; this reader does not hold it to the range read above.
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
            // Appends in template order to whatever the list already holds, so reading twice into
            // one component would double the entries.
            for (SceneObject* o : f.Objects("listToggles")) t.listToggles.emplace_back(o);
            t.toggleMark = f.Object("toggleMark");
            t.toggleValue = f.Int("toggleValue", t.toggleValue);
        },
        {"listToggles", "toggleMark", "toggleValue"});

    types.Register<FitSafeArea>("FitSafeArea", {}, {});

    types.Register<GraphicOutline>(
        "GraphicOutline",
        [](GraphicOutline& g, const FieldReader& f) { g.otype = f.Enum("otype", g.otype, kOutlineTypes); },
        {"otype"});

    types.Register<UIButtonScale>(
        "UIButtonScale",
        [](UIButtonScale& b, const FieldReader& f) {
            // May stay empty: UIButtonScale::OnCreate then puts the own object in its place.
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
            // Comes after ReadTextFields so that the text's fields are already in place when the
            // atlas is given.
            if (f.Raw("material")) t.GiveMaterialTheAtlas();
        },
        platform::TextFieldNames());

    types.Register<PolygonShape2D>(
        "PolygonShape2D",
        [](PolygonShape2D& p, const FieldReader& f) {
            const nlohmann::json* v = f.Raw("points");
            // A missing field, or one that is not an array, leaves the points untouched.
            if (!v || !v->is_array()) return;
            // Entries that are not a pair of numbers are dropped and the rest close up:
            // [[0,0],[4],[4,4]] yields two points, too few for OverlapPoint, which then reports no
            // hit.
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
            b.SetBlendMode(f.Enum("blendMode", b.GetBlendMode(), kBlendModes));
            b.SetColor(f.Rgba("color", b.GetColor()));
        },
        {"blendMode", "color"});

    types.Register<GradientColor>(
        "GradientColor",
        [](GradientColor& g, const FieldReader& f) {
            g.SetColorTop(f.Rgba("colorTop", g.colorTop()));
            g.SetColorBottom(f.Rgba("colorBottom", g.colorBottom()));
            g.SetColorLeft(f.Rgba("colorLeft", g.colorLeft()));
            g.SetColorRight(f.Rgba("colorRight", g.colorRight()));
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
