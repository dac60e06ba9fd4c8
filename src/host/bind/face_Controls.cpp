// The scripts' face of the UI controls: Engine.Button, Engine.Toggle, Engine.ToggleGroup and
// Engine.ScrollView (with Engine.ScrollView.MovementType). Listeners are Lua functions; each
// stays until removed or until its control is destroyed.
#include <tuple>

#include "host/bind/Bindings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toggle.h"

namespace velmor {

namespace lua = platform::lua;
using platform::Button;
using platform::ScrollView;
using platform::Toggle;
using platform::ToggleGroup;
using platform::UIRectangle;

// Members are bound directly where their signature already suits a script. A lambda is used where
// something must be adapted: a callback moved into the control, an optional argument passed on, a
// Ref unwrapped, or a vector split into numbers.
void BindControls(lua::Registry& r) {
    // AddListener returns the control's own result to the script, so what Button reports about the
    // new listener is not lost. The callback takes no arguments.
    r.Class<Button, platform::Component>("Engine", "Button")
        .Property("interactable", &Button::interactable)
        .Method("AddListener", [](Button& b, std::function<void()> fn) { return b.AddListener(std::move(fn)); })
        .Method("RemoveListener", &Button::RemoveListener)
        .Method("RemoveAllListeners", &Button::RemoveAllListeners)
        .Method("Click", &Button::Click);

    // Toggles are not added here: a toggle joins a group by assigning its own group property,
    // below.
    r.Class<ToggleGroup, platform::Component>("Engine", "ToggleGroup")
        .Property("allowSwitchOff", &ToggleGroup::allowSwitchOff)
        .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
        .Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff);
    // Assigning isOn calls SetIsOn with one argument, so the C++ default decides about notifying.
    // The SetIsOn method passes notify explicitly and fills in true when the script omits it:
    // SetIsOn(false) arrives as (false, true), while SetIsOn(false, false) passes notify as false.
    r.Class<Toggle, platform::Component>("Engine", "Toggle")
        .Property("interactable", &Toggle::interactable)
        .Property("isOn", &Toggle::IsOn, [](Toggle& t, bool on) { t.SetIsOn(on); })
        .Property("group", &Toggle::Group, [](Toggle& t, ToggleGroup* g) { t.SetGroup(g); })
        .Method("SetIsOn", [](Toggle& t, bool on, bool notify) { t.SetIsOn(on, notify); }, lua::Defaults(true))
        .Method("AddListener", [](Toggle& t, std::function<void(bool)> fn) { return t.AddListener(std::move(fn)); })
        .Method("RemoveListener", &Toggle::RemoveListener)
        .Method("RemoveAllListeners", &Toggle::RemoveAllListeners);

    // content and viewport are held as Refs in the control, so the getters unwrap them to a plain
    // pointer and the setters build a new Ref from the pointer given. Velocity is a pair of
    // methods instead of a property because reading a Lua field yields one value, and here x and y
    // are returned separately.
    r.Class<ScrollView, platform::Component>("Engine", "ScrollView")
        .Property("content", [](ScrollView& s) { return s.content.Get(); },
                  [](ScrollView& s, UIRectangle* c) { s.content = platform::Ref<UIRectangle>(c); })
        .Property("viewport", [](ScrollView& s) { return s.viewport.Get(); },
                  [](ScrollView& s, UIRectangle* v) { s.viewport = platform::Ref<UIRectangle>(v); })
        .Property("horizontal", &ScrollView::horizontal)
        .Property("vertical", &ScrollView::vertical)
        .Property("movementType", &ScrollView::movementType)
        .Property("elasticity", &ScrollView::elasticity)
        .Property("inertia", &ScrollView::inertia)
        .Property("decelerationRate", &ScrollView::decelerationRate)
        .Property("scrollSensitivity", &ScrollView::scrollSensitivity)
        .Property("horizontalNormalizedPosition", &ScrollView::HorizontalNormalizedPosition,
                  &ScrollView::SetHorizontalNormalizedPosition)
        .Property("verticalNormalizedPosition", &ScrollView::VerticalNormalizedPosition,
                  &ScrollView::SetVerticalNormalizedPosition)
        .Property("isDragging", &ScrollView::IsDragging)
        .Method("GetVelocity", [](ScrollView& s) { return std::tuple<float, float>(s.Velocity().x, s.Velocity().y); })
        .Method("SetVelocity", [](ScrollView& s, platform::Vec2 v) { s.SetVelocity(v); })
        .Method("StopMovement", &ScrollView::StopMovement)
        .Method("AddListener", [](ScrollView& s, std::function<void(float, float)> fn) {
            // The control reports its position as one Vec2, but the script's function takes two
            // numbers, so a position of (0, 1) becomes fn(0, 1). The function is moved into the
            // wrapper, which must own it: the parameter is gone once this lambda returns.
            return s.AddListener([fn = std::move(fn)](platform::Vec2 p) { fn(p.x, p.y); });
        })
        .Method("RemoveListener", &ScrollView::RemoveListener)
        .Method("RemoveAllListeners", &ScrollView::RemoveAllListeners);
    // Placed under the class's own name, so scripts write Engine.ScrollView.MovementType.Elastic.
    // These are the values that the movementType property above holds.
    r.Enum<ScrollView::MovementType>("Engine.ScrollView", "MovementType")
        .Value("Unrestricted", ScrollView::MovementType::Unrestricted)
        .Value("Elastic", ScrollView::MovementType::Elastic)
        .Value("Clamped", ScrollView::MovementType::Clamped);
}

} // namespace velmor
