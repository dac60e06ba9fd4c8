#include "host/ui/WidgetTypes.h"

#include "host/ui/ScrollPage.h"
#include "host/ui/ScrollRectEx.h"
#include "host/ui/SmallWidgetTypes.h"
#include "host/ui/WidgetComponentTypes.h"
#include "host/ui/WrapScroll.h"

namespace velmor {

void RegisterWidgetTypes(platform::ComponentTypes& types) {
    WrapScroll::RegisterType(types);
    ScrollPage::RegisterType(types);
    ScrollRectEx::RegisterType(types);
    RegisterWidgetComponentTypes(types); // MaskStencil, MaskImage, BrushRender, MaskRender, UIEffectBatch, UIEffectMask
    RegisterSmallWidgetTypes(types);     // ProgressBar, ToggleSilder, AnimEvents and the small widgets
}

} // namespace velmor
