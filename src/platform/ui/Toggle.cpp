/*
 * Keeps a toggle's value in step with its group and runs the listeners on a change. Clicks,
 * exclusion within a group and SetAllTogglesOff all go through SetIsOn, so its rule about the last
 * one on applies to each of them.
 */
#include "platform/ui/Toggle.h"

#include <algorithm>

namespace velmor::platform {

// --- ToggleGroup -----------------------------------------------------------------------

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (auto& r : m_Toggles)
        if (auto* t = dynamic_cast<Toggle*>(r.Get()); t && t->IsOn()) on.push_back(t);
    return on;
}

void ToggleGroup::SetAllTogglesOff() {
    bool allow = allowSwitchOff;
    // SetIsOn refuses to turn off the last toggle on, so switching off is allowed for the length
    // of the loop, listeners included.
    allowSwitchOff = true;
    for (Toggle* t : ActiveToggles()) t->SetIsOn(false);
    allowSwitchOff = allow;
}

void ToggleGroup::Join(Toggle* t) {
    std::erase_if(m_Toggles, [](const Ref<Component>& r) { return !r; });
    m_Toggles.emplace_back(t);
}

void ToggleGroup::Leave(Toggle* t) {
    std::erase_if(m_Toggles, [t](const Ref<Component>& r) { return !r || r.Get() == t; });
}

void ToggleGroup::TurnedOn(Toggle* on) {
    for (Toggle* t : ActiveToggles())
        if (t != on) t->SetIsOn(false);
}

// --- Toggle ----------------------------------------------------------------------------

ToggleGroup* Toggle::Group() const { return dynamic_cast<ToggleGroup*>(m_Group.Get()); }

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = Group()) old->Leave(this);
    m_Group = Ref<Component>(group);
    if (group) {
        group->Join(this);
        if (m_IsOn) group->TurnedOn(this);
    }
}

void Toggle::SetIsOn(bool on, bool notify) {
    if (on == m_IsOn) return;
    ToggleGroup* group = Group();
    // The last one on of a group that does not allow switching off stays on.
    if (!on && group && !group->allowSwitchOff && group->ActiveToggles().size() == 1) return;
    // The value is stored before the group is told: with A on and B turning on, two count as on,
    // so A may go off; stored later, A would be the last one on and refuse. The others' listeners
    // run before this toggle's own, even when `notify` is false.
    m_IsOn = on;
    if (on && group) group->TurnedOn(this);
    if (notify) Notify();
}

void Toggle::Notify() {
    m_Listeners.Run(*this, m_IsOn);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!interactable || !IsActiveAndEnabled()) return;
    SetIsOn(!m_IsOn);
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = Group()) g->Leave(this);
}

} // namespace velmor::platform
