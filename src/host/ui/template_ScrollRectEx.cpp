// The template type of ScrollRectEx: the scroll view's serialized fields.
#include "host/ui/ScrollRectEx.h"
#include "platform/assets/ComponentTypes.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

void RegisterScrollRectExTemplates(platform::ComponentTypes& types) {
    types.Register<ScrollRectEx>(
        "ScrollRectEx",
        [](ScrollRectEx& s, const platform::FieldReader& f) {
            auto rect = [&f](const char* name) {
                // A node the template lists without a rectangle of its own gets one.
                platform::SceneObject* o = f.Object(name);
                auto* r = o ? o->GetComponent<platform::UIRectangle>() : nullptr;
                return platform::Ref<platform::UIRectangle>(o && !r ? o->AddComponent<platform::UIRectangle>() : r);
            };
            s.content = rect("content");
            if (f.Has("viewport")) s.viewport = rect("viewport");
            s.horizontal = f.Bool("horizontal", s.horizontal);
            s.vertical = f.Bool("vertical", s.vertical);
            const char* const names[] = {"Unrestricted", "Elastic", "Clamped"};
            s.movementType = f.Enum("movementType", s.movementType, names);
            s.elasticity = f.Float("elasticity", s.elasticity);
            s.inertia = f.Bool("inertia", s.inertia);
            s.decelerationRate = f.Float("decelerationRate", s.decelerationRate);
            s.scrollSensitivity = f.Float("scrollSensitivity", s.scrollSensitivity);
        },
        {"content", "viewport", "horizontal", "vertical", "movementType", "elasticity", "inertia", "decelerationRate",
         "scrollSensitivity"});
}

} // namespace velmor
