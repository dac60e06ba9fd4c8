// The scripts' face of AnimEvents (global table): animationEnd and completeFunc.
#include "host/ui/AnimEvents.h"
#include "host/ui/WidgetFaces.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace {

void BindAnimEvents(platform::lua::Registry& r) {
    r.Class<AnimEvents, platform::Component>("", "AnimEvents")
        .Method("animationEnd", &AnimEvents::animationEnd)
        .Property("completeFunc", &AnimEvents::completeFunc);
}

} // namespace

// Places in the global table's registration order (WidgetFaces.h).
void AddAnimEventsFaces(WidgetFaces& faces) {
    faces.Add(10, BindAnimEvents);
}

} // namespace velmor
