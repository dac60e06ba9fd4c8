#pragma once
// The template component types of the host's widgets, for whoever builds an application's
// component-type registry (the resource manager through the application's wiring, the
// bundle builder).
namespace velmor::platform {
class ComponentTypes;
}

namespace velmor {

void RegisterWidgetTypes(platform::ComponentTypes& types);

} // namespace velmor
