// The template type of UIButtonScale: the serialized fields it reads.
#include "host/ui/UIButtonScale.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;

// Reads the tween settings. hover, pressed and duration fall back to the component's current
// values; tweenTarget has no fallback and is always overwritten with what the template's field
// yields.
void RegisterUIButtonScaleTemplates(platform::ComponentTypes& types) {
    types.Register<UIButtonScale>(
        "UIButtonScale",
        [](UIButtonScale& b, const FieldReader& f) {
            b.tweenTarget = f.Object("tweenTarget");
            b.hover = f.Vector3("hover", b.hover);
            b.pressed = f.Vector3("pressed", b.pressed);
            b.duration = f.Float("duration", b.duration);
        },
        {"tweenTarget", "hover", "pressed", "duration"});
}

} // namespace velmor
