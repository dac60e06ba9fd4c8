#pragma once
// A component that passes the events of its object to callbacks registered per kind. It
// takes a kind only while it has a callback for it, so an object carrying one does not
// swallow, say, the drags its scroll view ancestor wants. Components derived from it
// override the handlers they need (and Handles, to take those kinds always).
#include <functional>
#include <map>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"

namespace velmor::platform {

class EventTrigger : public Component,
                     public PointerEnterHandler, public PointerExitHandler, public PointerDownHandler,
                     public PointerUpHandler, public PointerClickHandler, public InitializePotentialDragHandler,
                     public BeginDragHandler, public DragHandler, public EndDragHandler, public SelectHandler,
                     public DeselectHandler, public UpdateSelectedHandler, public ScrollHandler {
public:
    using Callback = std::function<void(BaseEventData&)>;

    const char* KindName() const override { return "EventTrigger"; }

    void AddCallback(EventKind kind, Callback callback) { m_Callbacks[kind].push_back(std::move(callback)); }
    void ClearCallbacks() { m_Callbacks.clear(); }
    bool Handles(EventKind kind) const override {
        auto it = m_Callbacks.find(kind);
        return it != m_Callbacks.end() && !it->second.empty();
    }

    void OnPointerEnter(PointerEventData& d) override { Run(EventKind::PointerEnter, d); }
    void OnPointerExit(PointerEventData& d) override { Run(EventKind::PointerExit, d); }
    void OnPointerDown(PointerEventData& d) override { Run(EventKind::PointerDown, d); }
    void OnPointerUp(PointerEventData& d) override { Run(EventKind::PointerUp, d); }
    void OnPointerClick(PointerEventData& d) override { Run(EventKind::PointerClick, d); }
    void OnInitializePotentialDrag(PointerEventData& d) override { Run(EventKind::InitializePotentialDrag, d); }
    void OnBeginDrag(PointerEventData& d) override { Run(EventKind::BeginDrag, d); }
    void OnDrag(PointerEventData& d) override { Run(EventKind::Drag, d); }
    void OnEndDrag(PointerEventData& d) override { Run(EventKind::EndDrag, d); }
    void OnSelect(BaseEventData& d) override { Run(EventKind::Select, d); }
    void OnDeselect(BaseEventData& d) override { Run(EventKind::Deselect, d); }
    void OnUpdateSelected(BaseEventData& d) override { Run(EventKind::UpdateSelected, d); }
    void OnScroll(PointerEventData& d) override { Run(EventKind::Scroll, d); }

private:
    void Run(EventKind kind, BaseEventData& d) {
        auto it = m_Callbacks.find(kind);
        if (it == m_Callbacks.end()) return;
        auto callbacks = it->second; // a callback may add or clear callbacks
        for (auto& c : callbacks) c(d);
    }
    std::map<EventKind, std::vector<Callback>> m_Callbacks;
};

} // namespace velmor::platform
