// The template type of GraphicOutline: the serialized fields it reads.
#include "host/ui/GraphicOutline.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;

namespace {

const char* const kOutlineTypes[] = {"Raw", "Out"};

} // namespace

void RegisterGraphicOutlineTemplates(platform::ComponentTypes& types) {
    types.Register<GraphicOutline>(
        "GraphicOutline",
        [](GraphicOutline& g, const FieldReader& f) { g.otype = f.Enum("otype", g.otype, kOutlineTypes); },
        {"otype"});
}

} // namespace velmor
