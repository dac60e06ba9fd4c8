// The template type of AnimEvents: the serialized fields it reads.
#include "host/ui/AnimEvents.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

void RegisterAnimEventsTemplates(platform::ComponentTypes& types) {
    types.Register<AnimEvents>("AnimEvents", {}, {}); // its function comes from the scripts
}

} // namespace velmor
