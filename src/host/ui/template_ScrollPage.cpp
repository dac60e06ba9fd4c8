// The template type of ScrollPage: the serialized fields it reads. A movement given as a
// name ("Vertical") is read as well as its number.
#include <nlohmann/json.hpp>

#include "host/ui/ScrollPage.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

void RegisterScrollPageTemplates(platform::ComponentTypes& types) {
    types.Register<ScrollPage>(
        "ScrollPage",
        [](ScrollPage& s, const platform::FieldReader& f) {
            s.moveMent = f.Int("moveMent", 0) == 1 ? ScrollPage::Movement::Vertical : ScrollPage::Movement::Horizontal;
            if (const auto* v = f.Raw("moveMent"); v && v->is_string() && v->get<std::string>() == "Vertical")
                s.moveMent = ScrollPage::Movement::Vertical;
            s.smooting = f.Float("smooting", s.smooting);
            s.fix = f.Bool("fix", false);
        },
        {"moveMent", "smooting", "fix"});
}

} // namespace velmor
