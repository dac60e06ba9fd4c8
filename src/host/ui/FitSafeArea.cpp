#include "host/ui/FitSafeArea.h"

#include "host/core/AppContext.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRectangle.h"

namespace velmor {

namespace {
// The root canvas the application's safe areas fit to: applications of a swarm each have theirs.
struct SafeAreaCanvas {
    platform::Ref<platform::Canvas> canvas;
};
} // namespace

void FitSafeArea::OnEnable() {
    if (m_Fitted) return;
    m_Fitted = true;
    platform::Ref<platform::Canvas>& canvas = AppContext::Current().State<SafeAreaCanvas>().canvas;
    if (!canvas) {
        platform::SceneObject* o = GetEngine().GetScene().Find("Canvas");
        canvas = o ? o->GetComponent<platform::Canvas>() : nullptr;
    }
    auto* rect = Owner().GetComponent<platform::UIRectangle>();
    platform::Canvas* c = canvas.Get();
    if (!rect || !c) return;
    platform::Rect safe = platform::Canvas::SafeArea(GetEngine());
    platform::Rect pixels = c->PixelRect();
    if (pixels.width <= 0 || pixels.height <= 0) return;
    rect->SetAnchorMin({safe.x / pixels.width, safe.y / pixels.height});
    rect->SetAnchorMax({(safe.x + safe.width) / pixels.width, (safe.y + safe.height) / pixels.height});
}

} // namespace velmor
