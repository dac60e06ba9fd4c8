#pragma once
// What the event system hands to handlers. One PointerEventData per pointer lives from its
// press to its release; handlers may keep reading it during that time only.
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Vector.h"

namespace velmor::platform {

class Canvas;

// The front-most object under a point that every hit filter accepted.
struct RaycastHit {
    Ref<SceneObject> object;
    const Canvas* canvas = nullptr;
    Vec2 screenPosition{};
    bool IsValid() const { return static_cast<bool>(object); }
};

struct BaseEventData {
    // The object currently selected (select, deselect and update-selected events).
    Ref<SceneObject> selectedObject;
    // A handler sets it to tell those after it that the event was dealt with.
    bool used = false;
    void Use() { used = true; }
};

struct PointerEventData : BaseEventData {
    int pointerId = 0;
    Vec2 position{};      // screen pixels, origin at the bottom left
    Vec2 delta{};         // since the previous event of this pointer
    Vec2 pressPosition{}; // where the press happened
    Vec2 scrollDelta{};   // scroll events
    int clickCount = 0;   // 1 for a single click, 2 for a double click, ...
    double clickTime = 0; // unscaled engine time of the last press

    Ref<SceneObject> pointerEnter;    // the object the pointer is over
    std::vector<Ref<SceneObject>> hovered; // every object entered, outermost first
    Ref<SceneObject> pointerPress;    // the object that handles the press (down, or click)
    Ref<SceneObject> rawPointerPress; // the object hit at the press
    Ref<SceneObject> pointerDrag;     // the object that handles the drag
    Ref<SceneObject> lastPress;       // the previous press's handler (click counting)

    RaycastHit pointerCurrentRaycast;
    RaycastHit pointerPressRaycast;

    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true; // a handler of initialize-potential-drag may turn it off
};

} // namespace velmor::platform
