#pragma once
// The template component types of the host's widgets (progress bar, sliding toggle and the
// small widgets), beside the UI layer's own.
#include "platform/assets/ComponentTypes.h"

namespace velmor {

void RegisterSmallWidgetTypes(platform::ComponentTypes& types);

} // namespace velmor
