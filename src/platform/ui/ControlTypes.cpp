/*
 * Registers three controls by pairing a type name with a function that copies template fields into
 * the component, and with the names of those fields. The scroll view's settings and names sit in
 * separate functions so that other registrations can reuse them.
 */
#include "platform/ui/ControlTypes.h"

#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/UIRectangle.h"
#include "platform/ui/Toggle.h"

namespace velmor::platform {

namespace {
const char* const kMovementTypes[] = {"Unrestricted", "Elastic", "Clamped"};
} // namespace

void RegisterControlComponentTypes(ComponentTypes& types) {
    types.Register<ToggleGroup>(
        "ToggleGroup", [](ToggleGroup& g, const FieldReader& f) { g.allowSwitchOff = f.Bool("allowSwitchOff", false); },
        {"allowSwitchOff"});
    types.Register<Toggle>(
        "Toggle",
        [](Toggle& t, const FieldReader& f) {
            t.interactable = f.Bool("interactable", true);
            // Set before the group is joined, so SetGroup sees the state the template asked for.
            t.SetIsOn(f.Bool("isOn", false), false);
            if (ToggleGroup* group = f.Component<ToggleGroup>("group")) t.SetGroup(group);
        },
        {"interactable", "isOn", "group"});
    types.Register<ScrollView>(
        "ScrollView",
        [](ScrollView& s, const FieldReader& f) {
            s.content = f.Component<UIRectangle>("content");
            // Without this field the view keeps the viewport it already has, whereas content is
            // assigned either way.
            if (f.Has("viewport")) s.viewport = f.Component<UIRectangle>("viewport");
            ReadScrollViewSettings(s, f);
        },
        ScrollViewFieldNames());
}

// Each current value is passed as its own default, so an absent field changes nothing.
void ReadScrollViewSettings(ScrollView& s, const FieldReader& f) {
    s.horizontal = f.Bool("horizontal", s.horizontal);
    s.vertical = f.Bool("vertical", s.vertical);
    s.movementType = f.Enum("movementType", s.movementType, kMovementTypes);
    s.elasticity = f.Float("elasticity", s.elasticity);
    s.inertia = f.Bool("inertia", s.inertia);
    s.decelerationRate = f.Float("decelerationRate", s.decelerationRate);
    s.scrollSensitivity = f.Float("scrollSensitivity", s.scrollSensitivity);
}

// Keep in step with the fields read here and in the registration.
std::vector<std::string> ScrollViewFieldNames() {
    return {"content", "viewport", "horizontal", "vertical", "movementType", "elasticity", "inertia", "decelerationRate",
            "scrollSensitivity"};
}

} // namespace velmor::platform
