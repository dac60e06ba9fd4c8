// The template type of WrapScroll: the serialized fields it reads. A scroll type given as a
// name ("Horizontal") is read as well as its number.
#include <nlohmann/json.hpp>

#include "host/ui/WrapScroll.h"
#include "platform/assets/ComponentTypes.h"
#include "platform/ui/UIComponentTypes.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

void RegisterWrapScrollTemplates(platform::ComponentTypes& types) {
    using Type = WrapScroll::WrapScrollType;
    types.Register<WrapScroll>(
        "WrapScroll",
        [](WrapScroll& w, const platform::FieldReader& f) {
            w.content = platform::RectangleAt(f, "content");
            w.viewport = platform::RectangleAt(f, "viewport");
            w.scrollType = static_cast<Type>(f.Int("scrollType", 0));
            if (const auto* v = f.Raw("scrollType"); v && v->is_string())
                w.scrollType = v->get<std::string>() == "Horizontal" ? Type::Horizontal : Type::Vertival;
            w.enableDrag = f.Bool("enableDrag", true);
            w.SetPadding(f.Float("padding", 0));
        },
        {"content", "viewport", "scrollType", "enableDrag", "padding"});
}

} // namespace velmor
