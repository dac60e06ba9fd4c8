// The template type of WrapScroll: the serialized fields it reads. A scroll type given as a
// name ("Horizontal") is read as well as its number.
#include <nlohmann/json.hpp>

#include "host/ui/WrapScroll.h"
#include "platform/assets/ComponentTypes.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

void RegisterWrapScrollTemplates(platform::ComponentTypes& types) {
    using Type = WrapScroll::WrapScrollType;
    types.Register<WrapScroll>(
        "WrapScroll",
        [](WrapScroll& w, const platform::FieldReader& f) {
            auto rect = [&f](const char* name) {
                // A node the template lists without a rectangle of its own gets one.
                platform::SceneObject* o = f.Object(name);
                platform::UIRectangle* r = o ? o->GetComponent<platform::UIRectangle>() : nullptr;
                return platform::Ref<platform::UIRectangle>(o && !r ? o->AddComponent<platform::UIRectangle>() : r);
            };
            w.content = rect("content");
            w.viewport = rect("viewport");
            w.scrollType = static_cast<Type>(f.Int("scrollType", 0));
            if (const auto* v = f.Raw("scrollType"); v && v->is_string())
                w.scrollType = v->get<std::string>() == "Horizontal" ? Type::Horizontal : Type::Vertival;
            w.enableDrag = f.Bool("enableDrag", true);
            w.SetPadding(f.Float("padding", 0));
        },
        {"content", "viewport", "scrollType", "enableDrag", "padding"});
}

} // namespace velmor
