/*
 * Forwards UI events to Lua references and tracks one press through two flags and a start time.
 * Pointer down arms the tracking, the update fires the long press, pointer up disarms it, and the
 * click then looks at the flag the long press left behind.
 */
#include "host/ui/LuaEventTriggerListener.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/Glue.h"

namespace velmor {

using platform::EventKind;

LuaEventTriggerListener* LuaEventTriggerListener::Get(platform::SceneObject* object) {
    if (!object || object->IsDestroyed()) return nullptr;
    // Reusing the listener keeps the functions already assigned to it when scripts ask for it
    // again.
    if (auto* existing = object->GetComponent<LuaEventTriggerListener>()) return existing;
    return object->AddComponent<LuaEventTriggerListener>();
}

bool LuaEventTriggerListener::Handles(EventKind kind) const {
    switch (kind) {
    case EventKind::PointerEnter:
    case EventKind::PointerExit:
    case EventKind::PointerDown:
    case EventKind::PointerUp:
    case EventKind::PointerClick:
    case EventKind::Select:
    case EventKind::UpdateSelected: return true;
    default: return EventTrigger::Handles(kind);
    }
}

float LuaEventTriggerListener::Now() const { return static_cast<float>(GetEngine().Time().Time()); }

void LuaEventTriggerListener::CallWithObject(LuaFunction& fn) {
    if (!fn) return;
    LuaFunction keep = fn; // the call may clear the field
    keep.Call(&Owner());
}

void LuaEventTriggerListener::OnPointerEnter(platform::PointerEventData&) { CallWithObject(onEnter); }
void LuaEventTriggerListener::OnPointerExit(platform::PointerEventData&) { CallWithObject(onExit); }
void LuaEventTriggerListener::OnSelect(platform::BaseEventData&) { CallWithObject(onSelect); }
void LuaEventTriggerListener::OnUpdateSelected(platform::BaseEventData&) { CallWithObject(onUpdateSelect); }

void LuaEventTriggerListener::OnPointerDown(platform::PointerEventData&) {
    if (!onPress) return;
    // A copy is called, so the script may reassign onPress while it runs.
    LuaFunction keep = onPress;
    keep.Call(&Owner(), true);
    timePressStarted = Now();
    isPointerDown = true;
    longPressTriggered = false;
}

void LuaEventTriggerListener::OnPointerUp(platform::PointerEventData&) {
    if (!onPress) return;
    LuaFunction keep = onPress;
    keep.Call(&Owner(), false);
    // longPressTriggered stays as it is, because the click that follows the release still has to
    // see it; the next press resets it.
    isPointerDown = false;
}

void LuaEventTriggerListener::OnPointerClick(platform::PointerEventData&) {
    if (onClick && !longPressTriggered) CallWithObject(onClick);
}

void LuaEventTriggerListener::OnUpdate() {
    if (!isPointerDown || longPressTriggered) return;
    // The comparison is strict: at a threshold of 0.5, a press begun at 10.0 fires on the first
    // update later than 10.5.
    if (Now() - timePressStarted > durationThreshold) {
        longPressTriggered = true; // set before the call: an error in it does not repeat it
        CallWithObject(onLongPress);
    }
}

void LuaEventTriggerListener::OnDestroy() {
    for (LuaFunction* f : {&onClick, &onEnter, &onExit, &onPress, &onLongPress, &onSelect, &onUpdateSelect}) {
        // The reference is released before the field is overwritten, since the empty value would
        // lose it; the handlers then find the field unset.
        if (*f) f->Release();
        *f = LuaFunction();
    }
}

} // namespace velmor
