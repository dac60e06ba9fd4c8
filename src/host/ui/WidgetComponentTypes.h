#pragma once
// The host's widget component types that panel templates may name, with their fields
// (docs/bundles.md lists them). Registered next to the UI layer's own types.
#include "platform/assets/ComponentTypes.h"

namespace velmor {

void RegisterWidgetComponentTypes(platform::ComponentTypes& types);

} // namespace velmor
