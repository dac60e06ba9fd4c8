/*
 * Keeps numbered listeners and runs them when Click is called, by code or through the pointer
 * handler.
 */
#include "platform/ui/Button.h"

#include "platform/engine/Engine.h"

namespace velmor::platform {

Button::ListenerId Button::AddListener(Listener listener) {
    ListenerId id = m_NextId++;
    m_Listeners.push_back({id, std::move(listener)});
    return id;
}

void Button::RemoveListener(ListenerId id) {
    std::erase_if(m_Listeners, [id](const Slot& s) { return s.id == id; });
}

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    // Looping over a copy keeps the running function alive if a listener edits m_Listeners or
    // destroys the button.
    auto listeners = m_Listeners;
    Ref<Component> self(this);
    for (auto& l : listeners) {
        if (!self) break; // a listener destroyed the button
        l.fn();
    }
    return true;
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

} // namespace velmor::platform
