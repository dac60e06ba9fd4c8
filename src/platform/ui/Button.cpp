/*
 * Runs the button's listeners for pointer clicks and direct calls alike, if its state allows.
 */
#include "platform/ui/Button.h"

#include "platform/engine/Engine.h"

namespace velmor::platform {

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    m_Listeners.Run(*this);
    return true;
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

} // namespace velmor::platform
