#pragma once
// An on/off control. A click flips it; in a group, turning one on turns the others off, and
// the last one on cannot be turned off by a click unless the group allows switching off.
// Value-changed listeners run after every change of isOn, with the new value.
#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/ListenerList.h"

namespace velmor::platform {

class Toggle;

// Toggles that exclude each other. Toggles join by SetGroup.
class ToggleGroup : public Component {
public:
    const char* KindName() const override { return "ToggleGroup"; }

    bool allowSwitchOff = false;

    // The toggles of the group that are on, in joining order.
    std::vector<Toggle*> ActiveToggles() const;
    bool AnyTogglesOn() const { return !ActiveToggles().empty(); }
    void SetAllTogglesOff();

private:
    friend class Toggle;
    void Join(Toggle* t);
    void Leave(Toggle* t);
    void TurnedOn(Toggle* t);
    std::vector<Ref<Component>> m_Toggles;
};

class Toggle : public Component, public PointerClickHandler {
public:
    using Listener = ListenerList<bool>::Listener; // gets isOn
    using ListenerId = ListenerList<bool>::Id;

    const char* KindName() const override { return "Toggle"; }

    bool interactable = true;

    bool IsOn() const { return m_IsOn; }
    // Sets the value; listeners run when it changes and `notify` is true.
    void SetIsOn(bool on, bool notify = true);

    ToggleGroup* Group() const;
    // Joins `group` (nullptr: none). A toggle that is on turns the group's others off.
    void SetGroup(ToggleGroup* group);

    ListenerId AddListener(Listener listener) { return m_Listeners.Add(std::move(listener)); }
    void RemoveListener(ListenerId id) { m_Listeners.Remove(id); }
    void RemoveAllListeners() { m_Listeners.Clear(); }

    void OnPointerClick(PointerEventData& eventData) override;

protected:
    void OnDestroy() override;

private:
    void Notify();
    bool m_IsOn = false;
    Ref<Component> m_Group;
    ListenerList<bool> m_Listeners;
};

} // namespace velmor::platform
