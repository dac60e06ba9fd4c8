#pragma once
// A clickable UI control. Clicks come from the event system (a pointer pressed and released
// on the button, or a tap aimed at it); listeners run in the order they were added.
#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/ListenerList.h"

namespace velmor::platform {

class Button : public Component, public PointerClickHandler {
public:
    using Listener = ListenerList<>::Listener;
    using ListenerId = ListenerList<>::Id;

    const char* KindName() const override { return "Button"; }

    bool interactable = true;

    ListenerId AddListener(Listener listener) { return m_Listeners.Add(std::move(listener)); }
    void RemoveListener(ListenerId id) { m_Listeners.Remove(id); }
    void RemoveAllListeners() { m_Listeners.Clear(); }
    size_t ListenerCount() const { return m_Listeners.Count(); }

    // Runs the listeners now when the button is interactable, enabled and active; a
    // listener may add or remove listeners (the change applies to the next click).
    // Returns whether the click was delivered.
    bool Click();

    // The pointer's click: runs the listeners as Click does. A button that is not
    // interactable still takes the click (nothing behind it gets it).
    void OnPointerClick(PointerEventData& eventData) override;

private:
    ListenerList<> m_Listeners;
};

} // namespace velmor::platform
