/*
 * Begin, drag and end events each go either to the ancestors or to the base scroll view, as
 * routeToParent says. OnBeginDrag sets that flag and the later handlers only follow it.
 */
#include "host/ui/ScrollRectEx.h"

#include <cmath>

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
    // With only vertical scrolling on, a first delta of (8, 3) is routed and (3, 8) stays here.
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
    // Cleared only after the end event is delivered, so the end reaches the same side as the
    // begin.
    routeToParent = false;
}

} // namespace velmor
