#pragma once
// LuaEventTriggerListener: turns the pointer and selection events of a UI object into calls
// of Lua functions that scripts assign to its fields, and recognises a long press: a press
// held longer than durationThreshold seconds of engine time fires onLongPress once and
// suppresses the click of that press.
//
// Every function is called with the object that carries the listener; onPress also with
// true (down) or false (up). A field counts as set while its reference is live. Long-press
// tracking needs onPress: without it the listener never leaves idle, so there is neither a
// long press nor a suppressed click. A Lua error in a function goes to the event dispatch
// (logged there as an exception entry); the flags keep the values they had before the call.
//
// It takes pointer enter, exit, down, up and click, select and update-selected always (it
// stops the walk up the hierarchy for those kinds); the other kinds behave as the event
// trigger's (taken only with a callback). Destruction releases every set function.
#include "platform/input/EventTrigger.h"
#include "platform/lua/LuaReference.h"

namespace velmor {

class LuaEventTriggerListener : public platform::EventTrigger {
public:
    using LuaFunction = platform::lua::LuaFunction;

    const char* KindName() const override { return "LuaEventTriggerListener"; }

    // The listener on the object; when it has none, a new one is added and returned.
    // nullptr for none.
    static LuaEventTriggerListener* Get(platform::SceneObject* object);

    LuaFunction onClick;
    LuaFunction onEnter;
    LuaFunction onExit;
    LuaFunction onPress;
    LuaFunction onLongPress;
    LuaFunction onSelect;
    LuaFunction onUpdateSelect;
    float durationThreshold = 0.35f;
    bool isPointerDown = false;
    bool longPressTriggered = false;
    float timePressStarted = 0;

    bool Handles(platform::EventKind kind) const override;
    void OnPointerEnter(platform::PointerEventData& eventData) override;
    void OnPointerExit(platform::PointerEventData& eventData) override;
    void OnPointerDown(platform::PointerEventData& eventData) override;
    void OnPointerUp(platform::PointerEventData& eventData) override;
    void OnPointerClick(platform::PointerEventData& eventData) override;
    void OnSelect(platform::BaseEventData& eventData) override;
    void OnUpdateSelected(platform::BaseEventData& eventData) override;

protected:
    // The long-press check, each frame.
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void CallWithObject(LuaFunction& fn);
    float Now() const;
};

} // namespace velmor
