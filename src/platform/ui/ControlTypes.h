#pragma once
// Template component types of the controls beyond Button: ToggleGroup, Toggle and
// ScrollView, with the fields each reads (docs/bundles.md). Registered with the UI layer's
// own types.
#include "platform/assets/ComponentTypes.h"

namespace velmor::platform {

void RegisterControlComponentTypes(ComponentTypes& types);

} // namespace velmor::platform
