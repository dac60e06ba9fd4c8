#include "host/ui/ScrollRectEx.h"

#include <cmath>

#include "platform/assets/ComponentTypes.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/EventRouting.h"

namespace velmor {

using platform::PointerEventData;
namespace events = platform::events;

void ScrollRectEx::OnInitializePotentialDrag(PointerEventData& eventData) {
    events::ExecuteOnAncestors<platform::InitializePotentialDragHandler>(&Owner(), eventData);
    ScrollView::OnInitializePotentialDrag(eventData);
}

void ScrollRectEx::OnBeginDrag(PointerEventData& eventData) {
    const float dx = std::fabs(eventData.delta.x), dy = std::fabs(eventData.delta.y);
    routeToParent = (!horizontal && dx > dy) || (!vertical && dx < dy);
    if (routeToParent) events::ExecuteOnAncestors<platform::BeginDragHandler>(&Owner(), eventData);
    else ScrollView::OnBeginDrag(eventData);
}

void ScrollRectEx::OnDrag(PointerEventData& eventData) {
    if (routeToParent) events::ExecuteOnAncestors<platform::DragHandler>(&Owner(), eventData);
    else ScrollView::OnDrag(eventData);
}

void ScrollRectEx::OnEndDrag(PointerEventData& eventData) {
    if (routeToParent) events::ExecuteOnAncestors<platform::EndDragHandler>(&Owner(), eventData);
    else ScrollView::OnEndDrag(eventData);
    routeToParent = false;
}

void ScrollRectEx::RegisterType(platform::ComponentTypes& types) {
    types.Register<ScrollRectEx>(
        "ScrollRectEx",
        [](ScrollRectEx& s, const platform::FieldReader& f) {
            auto rect = [&f](const char* name) {
                // A node the template lists without a rectangle of its own gets one.
                platform::SceneObject* o = f.Object(name);
                auto* r = o ? o->GetComponent<platform::UIRectangle>() : nullptr;
                return platform::Ref<platform::UIRectangle>(o && !r ? o->AddComponent<platform::UIRectangle>() : r);
            };
            s.content = rect("content");
            if (f.Has("viewport")) s.viewport = rect("viewport");
            s.horizontal = f.Bool("horizontal", s.horizontal);
            s.vertical = f.Bool("vertical", s.vertical);
            const char* const names[] = {"Unrestricted", "Elastic", "Clamped"};
            s.movementType = f.Enum("movementType", s.movementType, names);
            s.elasticity = f.Float("elasticity", s.elasticity);
            s.inertia = f.Bool("inertia", s.inertia);
            s.decelerationRate = f.Float("decelerationRate", s.decelerationRate);
            s.scrollSensitivity = f.Float("scrollSensitivity", s.scrollSensitivity);
        },
        {"content", "viewport", "horizontal", "vertical", "movementType", "elasticity", "inertia", "decelerationRate",
         "scrollSensitivity"});
}

} // namespace velmor
