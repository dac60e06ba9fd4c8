#pragma once
// The kinds of event a component can handle: a component handles a kind by deriving from
// its interface. The event system walks up from the hit object to the first object with an
// active, enabled component of that kind whose Handles(kind) is true, and calls every such
// component there in the order of the object's components (see platform/input/EventRouting.h).
#include "platform/ui/EventData.h"

namespace velmor::platform {

enum class EventKind {
    PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick,
    InitializePotentialDrag, BeginDrag, Drag, EndDrag,
    Select, Deselect, UpdateSelected, Scroll,
};
const char* EventKindName(EventKind kind);

class EventHandler {
public:
    virtual ~EventHandler() = default;
    // Whether this component wants the kind now (a script component: when its script
    // defines the function). Declining lets the walk go on to the ancestors.
    virtual bool Handles(EventKind) const { return true; }
};

#define VELMOR_EVENT_HANDLER(Name, Kind, Method, Data)           \
    class Name : public virtual EventHandler {                   \
    public:                                                      \
        static constexpr EventKind kKind = EventKind::Kind;      \
        virtual void Method(Data& eventData) = 0;                \
        void Deliver(Data& eventData) { Method(eventData); }     \
        using DataType = Data;                                   \
    };
VELMOR_EVENT_HANDLER(PointerEnterHandler, PointerEnter, OnPointerEnter, PointerEventData)
VELMOR_EVENT_HANDLER(PointerExitHandler, PointerExit, OnPointerExit, PointerEventData)
VELMOR_EVENT_HANDLER(PointerDownHandler, PointerDown, OnPointerDown, PointerEventData)
VELMOR_EVENT_HANDLER(PointerUpHandler, PointerUp, OnPointerUp, PointerEventData)
VELMOR_EVENT_HANDLER(PointerClickHandler, PointerClick, OnPointerClick, PointerEventData)
VELMOR_EVENT_HANDLER(InitializePotentialDragHandler, InitializePotentialDrag, OnInitializePotentialDrag, PointerEventData)
VELMOR_EVENT_HANDLER(BeginDragHandler, BeginDrag, OnBeginDrag, PointerEventData)
VELMOR_EVENT_HANDLER(DragHandler, Drag, OnDrag, PointerEventData)
VELMOR_EVENT_HANDLER(EndDragHandler, EndDrag, OnEndDrag, PointerEventData)
VELMOR_EVENT_HANDLER(SelectHandler, Select, OnSelect, BaseEventData)
VELMOR_EVENT_HANDLER(DeselectHandler, Deselect, OnDeselect, BaseEventData)
VELMOR_EVENT_HANDLER(UpdateSelectedHandler, UpdateSelected, OnUpdateSelected, BaseEventData)
VELMOR_EVENT_HANDLER(ScrollHandler, Scroll, OnScroll, PointerEventData)
#undef VELMOR_EVENT_HANDLER

// A hit filter: a component on the hit object or any ancestor that may reject a point.
// Every active, enabled filter on the way up must accept it for the hit to count.
class RaycastFilter {
public:
    virtual ~RaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vec2 screenPoint, const Canvas* eventCanvas) = 0;
};

inline const char* EventKindName(EventKind kind) {
    switch (kind) {
    case EventKind::PointerEnter: return "PointerEnter";
    case EventKind::PointerExit: return "PointerExit";
    case EventKind::PointerDown: return "PointerDown";
    case EventKind::PointerUp: return "PointerUp";
    case EventKind::PointerClick: return "PointerClick";
    case EventKind::InitializePotentialDrag: return "InitializePotentialDrag";
    case EventKind::BeginDrag: return "BeginDrag";
    case EventKind::Drag: return "Drag";
    case EventKind::EndDrag: return "EndDrag";
    case EventKind::Select: return "Select";
    case EventKind::Deselect: return "Deselect";
    case EventKind::UpdateSelected: return "UpdateSelected";
    case EventKind::Scroll: return "Scroll";
    }
    return "?";
}

} // namespace velmor::platform
