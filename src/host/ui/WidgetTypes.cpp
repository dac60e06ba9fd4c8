/*
 * Expands the generated widget list twice, first into declarations and then into calls that
 * register each widget's templates.
 */
#include "host/ui/WidgetTypes.h"

namespace velmor {

#define VELMOR_WIDGET(W) void Register##W##Templates(platform::ComponentTypes& types);
#include "widget_templates.inc"
#undef VELMOR_WIDGET

void RegisterWidgetTypes(platform::ComponentTypes& types) {
#define VELMOR_WIDGET(W) Register##W##Templates(types);
#include "widget_templates.inc"
#undef VELMOR_WIDGET
}

} // namespace velmor
