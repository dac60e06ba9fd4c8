#pragma once
// The template component types of the host's widgets, for whoever builds an application's
// component-type registry (the resource manager through the application's wiring, the
// bundle builder).
//
// Each widget reads its own serialized fields: template_<Widget>.cpp beside the widget
// defines Register<Widget>Templates. The list that calls them is made by CMake from the
// folder's template_*.cpp files (velmor_widget_lists), so a new widget needs no line here;
// a template file without its function fails the link, naming the function.
namespace velmor::platform {
class ComponentTypes;
}

namespace velmor {

void RegisterWidgetTypes(platform::ComponentTypes& types);

} // namespace velmor
