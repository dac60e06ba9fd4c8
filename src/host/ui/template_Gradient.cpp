// The template types of GradientColor and GradientAlpha: the serialized fields they read.
#include "host/ui/Gradient.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;

namespace {

// Reads the three fields both gradient types share, through their common base. Each read passes
// the current value as its fallback, so a template that omits a field leaves the component's own
// default standing.
void ReadGradient(GradientModifier& g, const FieldReader& f) {
    g.SetGradientOffsetVertical(f.Float("gradientOffsetVertical", g.GradientOffsetVertical()));
    g.SetGradientOffsetHorizontal(f.Float("gradientOffsetHorizontal", g.GradientOffsetHorizontal()));
    g.SetSplitTextGradient(f.Bool("splitTextGradient", g.SplitTextGradient()));
}

} // namespace

void RegisterGradientTemplates(platform::ComponentTypes& types) {
    // The name list repeats what the reader asks for, including the three names read inside
    // ReadGradient. A field added to ReadGradient therefore belongs in both lists.
    types.Register<GradientColor>(
        "GradientColor",
        [](GradientColor& g, const FieldReader& f) {
            g.SetColorTop(f.Rgba("colorTop", g.colorTop()));
            g.SetColorBottom(f.Rgba("colorBottom", g.colorBottom()));
            g.SetColorLeft(f.Rgba("colorLeft", g.colorLeft()));
            g.SetColorRight(f.Rgba("colorRight", g.colorRight()));
            // The shared fields come after the type's own four; each field has its own setter.
            ReadGradient(g, f);
        },
        {"colorTop", "colorBottom", "colorLeft", "colorRight", "gradientOffsetVertical", "gradientOffsetHorizontal",
         "splitTextGradient"});

    types.Register<GradientAlpha>(
        "GradientAlpha",
        [](GradientAlpha& g, const FieldReader& f) {
            // The sides are single floats here, where GradientColor reads whole colours.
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
