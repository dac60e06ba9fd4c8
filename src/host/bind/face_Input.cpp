// The scripts' pointer input: the table `Input` (taps, presses, drags, holds in screen
// pixels) and Engine.PointerEventData, the data handlers receive. See docs/input.md.
#include <tuple>

#include "host/core/AppContext.h"
#include "host/bind/Bindings.h"
#include "platform/input/EventSystem.h"
#include "platform/input/PointerInput.h"

namespace velmor {

namespace lua = platform::lua;
using platform::PointerEventData;
using platform::SceneObject;
using platform::Vec2;
namespace input = platform::input;

namespace {
// Resolved on each call, so a current AppContext must exist by the time a script uses Input,
// though not because of anything captured here.
platform::Engine& E() { return AppContext::Current().GetEngine(); }
// The drag threshold, the selected object and the pointer states live in this service. The
// bindings keep no copy, so scripts and engine code see the same values.
platform::EventSystem& Events() { return E().Service<platform::EventSystem>(); }
// Two separate results, x then y, for positions, deltas and centres.
std::tuple<float, float> Split(Vec2 v) { return {v.x, v.y}; }
} // namespace

// Calls take one of two routes. Gestures go to the platform::input functions together with the
// engine, while questions and settings go straight to the event system.
void BindInput(lua::Registry& r) {
    // The pointer id comes last and defaults to 0, so Input.Tap(p) acts as Tap(p, 0) and
    // Input.Drag(a, b, 10) runs with frames 10 and id 0. The frame count of a drag and the seconds
    // of a hold have no default and must be given. A nil object makes TapObject and HoldObject do
    // nothing, and ObjectCentre return 0, 0, because those calls dereference the pointer.
    // SetSelected instead passes nil through to the event system. ObjectAt casts a ray at the
    // point and returns the object held in the result.
    r.Library("", "Input")
        .StaticMethod("Tap", [](Vec2 p, int id) { input::Tap(E(), p, id); }, lua::Defaults(0))
        .StaticMethod("Press", [](Vec2 p, int id) { input::Press(E(), p, id); }, lua::Defaults(0))
        .StaticMethod("Move", [](Vec2 p, int id) { input::Move(E(), p, id); }, lua::Defaults(0))
        .StaticMethod("Release", [](Vec2 p, int id) { input::Release(E(), p, id); }, lua::Defaults(0))
        .StaticMethod("Drag", [](Vec2 from, Vec2 to, int frames, int id) { input::Drag(E(), from, to, frames, id); },
                      lua::Defaults(0))
        .StaticMethod("Hold", [](Vec2 p, double seconds, int id) { input::Hold(E(), p, seconds, id); },
                      lua::Defaults(0))
        .StaticMethod("TapObject", [](SceneObject* o, int id) { if (o) input::TapObject(E(), *o, id); }, lua::Defaults(0))
        .StaticMethod("HoldObject", [](SceneObject* o, double seconds, int id) { if (o) input::HoldObject(E(), *o, seconds, id); },
                      lua::Defaults(0))
        .StaticMethod("Scroll", [](Vec2 p, Vec2 delta) { input::Scroll(E(), p, delta); })
        .StaticMethod("IsPointerDown", [](int id) { return Events().IsPointerDown(id); }, lua::Defaults(0))
        .StaticMethod("IsBusy", [] { return Events().HasPendingGestures(); })
        .StaticMethod("GetDragThreshold", [] { return Events().dragThreshold; })
        .StaticMethod("SetDragThreshold", [](float px) { Events().dragThreshold = px; })
        .StaticMethod("GetSelected", [] { return Events().SelectedObject(); })
        .StaticMethod("SetSelected", [](SceneObject* o) { Events().SetSelectedObject(o); })
        .StaticMethod("ObjectCentre", [](SceneObject* o) { return o ? Split(input::ScreenCentre(*o)) : std::tuple<float, float>{}; })
        .StaticMethod("ObjectAt", [](Vec2 p) { return Events().Raycast(p).object.Get(); });

    // A handler can mark an event as used only by calling Use, because the used field itself is
    // read-only to scripts. selectedObject is unwrapped from its Ref on each read.
    r.Class<platform::BaseEventData>("Engine", "BaseEventData")
        .Property("selectedObject", [](platform::BaseEventData& d) { return d.selectedObject.Get(); }, lua::ReadOnly)
        .Property("used", &platform::BaseEventData::used, lua::ReadOnly)
        .Method("Use", &platform::BaseEventData::Use);
    // Scripts may look at a pointer event but not rewrite it: the properties are all read-only.
    // The vectors are offered as Get methods because a Lua field read yields a single value, while
    // these return x and y, as in local x, y = d:GetDelta(). The three object properties unwrap
    // their Refs at the time of reading, so a handler that keeps the event data gets the
    // reference's state at that later moment.
    r.Class<PointerEventData, platform::BaseEventData>("Engine", "PointerEventData")
        .Property("pointerId", &PointerEventData::pointerId, lua::ReadOnly)
        .Property("clickCount", &PointerEventData::clickCount, lua::ReadOnly)
        .Property("eligibleForClick", &PointerEventData::eligibleForClick, lua::ReadOnly)
        .Property("dragging", &PointerEventData::dragging, lua::ReadOnly)
        .Property("pointerEnter", [](PointerEventData& d) { return d.pointerEnter.Get(); }, lua::ReadOnly)
        .Property("pointerPress", [](PointerEventData& d) { return d.pointerPress.Get(); }, lua::ReadOnly)
        .Property("pointerDrag", [](PointerEventData& d) { return d.pointerDrag.Get(); }, lua::ReadOnly)
        .Method("GetPosition", [](PointerEventData& d) { return Split(d.position); })
        .Method("GetDelta", [](PointerEventData& d) { return Split(d.delta); })
        .Method("GetPressPosition", [](PointerEventData& d) { return Split(d.pressPosition); })
        .Method("GetScrollDelta", [](PointerEventData& d) { return Split(d.scrollDelta); });
}

} // namespace velmor
