// The template types of PolygonShape2D and UIPolygon: the serialized fields they read.
#include <nlohmann/json.hpp>

#include "host/ui/UIPolygon.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;

void RegisterUIPolygonTemplates(platform::ComponentTypes& types) {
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
}

} // namespace velmor
