// The template type of BlendColor: the serialized fields it reads.
#include "host/ui/BlendColor.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;

namespace {

const char* const kBlendModes[] = {"Multiply", "Additive", "Subtractive", "Override"};

} // namespace

void RegisterBlendColorTemplates(platform::ComponentTypes& types) {
    types.Register<BlendColor>(
        "BlendColor",
        [](BlendColor& b, const FieldReader& f) {
            b.SetBlendMode(f.Enum("blendMode", b.GetBlendMode(), kBlendModes));
            b.SetColor(f.Rgba("color", b.GetColor()));
        },
        {"blendMode", "color"});
}

} // namespace velmor
