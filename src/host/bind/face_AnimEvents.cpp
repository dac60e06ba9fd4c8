// The scripts' face of AnimEvents (global table): animationEnd and completeFunc.
#include "host/bind/Bindings.h"
#include "host/ui/AnimEvents.h"

namespace velmor {

void BindAnimEvents(platform::lua::Registry& r) {
    r.Class<AnimEvents, platform::Component>("", "AnimEvents")
        .Method("animationEnd", &AnimEvents::animationEnd)
        .Property("completeFunc", &AnimEvents::completeFunc);
}

} // namespace velmor
