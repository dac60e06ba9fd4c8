// The template type of ScrollRectEx: the scroll view's serialized fields.
#include "host/ui/ScrollRectEx.h"
#include "platform/assets/ComponentTypes.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/UIComponentTypes.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

void RegisterScrollRectExTemplates(platform::ComponentTypes& types) {
    types.Register<ScrollRectEx>(
        "ScrollRectEx",
        [](ScrollRectEx& s, const platform::FieldReader& f) {
            s.content = platform::RectangleAt(f, "content");
            // Only viewport is tested first, so a template without it keeps the present one, while
            // content is always assigned. The remaining settings and the name list come from the
            // platform's scroll view helpers.
            if (f.Has("viewport")) s.viewport = platform::RectangleAt(f, "viewport");
            platform::ReadScrollViewSettings(s, f);
        },
        platform::ScrollViewFieldNames());
}

} // namespace velmor
