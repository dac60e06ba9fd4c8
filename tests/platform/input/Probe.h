/*
 * Turns input dispatch into text that a test can compare. Each handler call appends one entry to a
 * vector owned by the test, so probes sharing that vector record their calls in the order they
 * happened. Handles answers from the set given at construction, while the handlers themselves do
 * not check it: a direct call is recorded even for a declined kind.
 */
#pragma once
// A component that handles every event kind and writes "object:Kind" to a shared trace;
// kinds left out of `handles` are declined, so the walk goes on to the ancestors.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/EventHandlers.h"

namespace velmor::platform::test {

class Probe : public Component,
              public PointerEnterHandler, public PointerExitHandler, public PointerDownHandler,
              public PointerUpHandler, public PointerClickHandler, public InitializePotentialDragHandler,
              public BeginDragHandler, public DragHandler, public EndDragHandler, public SelectHandler,
              public DeselectHandler, public UpdateSelectedHandler, public ScrollHandler {
public:
    // The trace is kept by reference, so the vector must outlive the probe; the set is the probe's
    // own.
    Probe(std::vector<std::string>& trace, std::set<EventKind> handles) : m_Trace(trace), m_Handles(std::move(handles)) {}
    bool Handles(EventKind kind) const override { return m_Handles.count(kind) > 0; }
    // Runs inside each handler after the trace line (to change the scene mid-dispatch).
    std::function<void(EventKind, BaseEventData&)> also;

    void OnPointerEnter(PointerEventData& d) override { Note(EventKind::PointerEnter, d); }
    void OnPointerExit(PointerEventData& d) override { Note(EventKind::PointerExit, d); }
    void OnPointerDown(PointerEventData& d) override { Note(EventKind::PointerDown, d); }
    void OnPointerUp(PointerEventData& d) override { Note(EventKind::PointerUp, d); }
    void OnPointerClick(PointerEventData& d) override { Note(EventKind::PointerClick, d); }
    void OnInitializePotentialDrag(PointerEventData& d) override { Note(EventKind::InitializePotentialDrag, d); }
    void OnBeginDrag(PointerEventData& d) override { Note(EventKind::BeginDrag, d); }
    void OnDrag(PointerEventData& d) override {
        // The delta is written as whole numbers cut toward zero: (3.7, -2.5) on an object named
        // "A" gives "A:Drag(3,-2)".
        m_Trace.push_back(Owner().Name() + ":Drag(" + std::to_string(static_cast<int>(d.delta.x)) + "," +
                          std::to_string(static_cast<int>(d.delta.y)) + ")");
        if (also) also(EventKind::Drag, d);
    }
    void OnEndDrag(PointerEventData& d) override { Note(EventKind::EndDrag, d); }
    void OnSelect(BaseEventData& d) override { Note(EventKind::Select, d); }
    void OnDeselect(BaseEventData& d) override { Note(EventKind::Deselect, d); }
    void OnUpdateSelected(BaseEventData& d) override { Note(EventKind::UpdateSelected, d); }
    void OnScroll(PointerEventData& d) override { Note(EventKind::Scroll, d); }

private:
    void Note(EventKind kind, BaseEventData& d) {
        m_Trace.push_back(Owner().Name() + ":" + EventKindName(kind));
        // Calling an empty std::function throws, so a probe without a hook has to skip this step.
        if (also) also(kind, d);
    }
    std::vector<std::string>& m_Trace;
    std::set<EventKind> m_Handles;
};

// A kind added to EventKind has to be listed here too, or probes built from this set will decline
// it.
inline const std::set<EventKind> kAllKinds{
    EventKind::PointerEnter, EventKind::PointerExit, EventKind::PointerDown, EventKind::PointerUp,
    EventKind::PointerClick, EventKind::InitializePotentialDrag, EventKind::BeginDrag, EventKind::Drag,
    EventKind::EndDrag, EventKind::Select, EventKind::Deselect, EventKind::UpdateSelected, EventKind::Scroll};

} // namespace velmor::platform::test
