// The template types of ProgressBar and ToggleSilder: the serialized fields they read.
#include "host/ui/ProgressBar.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;
using platform::SceneObject;

namespace {

// The reader gets only names, so a name's position stands for its number: "InMaskClip" is 2. The
// order must follow ProgressBarType, and the table below must follow ProgressType.
const char* const kBarTypes[] = {"UVClip", "MaskClip", "InMaskClip", "Extend"};
const char* const kProgressTypes[] = {"Horizontal", "Vertical"};

} // namespace

void RegisterProgressBarTemplates(platform::ComponentTypes& types) {
    types.Register<ProgressBar>(
        "ProgressBar",
        [](ProgressBar& p, const FieldReader& f) {
            // Passed as scene objects, in this order, although the members hold a UIRectangle and
            // three UIImages; the direct assignments used for the other fields would not fit.
            p.LinkObjects(f.Object("FillArea"), f.Object("Bar"), f.Object("Blink"), f.Object("Mask"));
            p.minValue = f.Float("minValue", p.minValue);
            p.maxValue = f.Float("maxValue", p.maxValue);
            p.progressType = f.Enum("progressType", p.progressType, kProgressTypes);
            p.barType = f.Enum("barType", p.barType, kBarTypes);
            // Stored straight in the field: reading a template does not go through SetValue, as a
            // script's write to Value does.
            p.m_Value = f.Float("m_Value", p.m_Value);
            p.cdStart = f.Bool("cdStart", p.cdStart);
            p.editor = f.Bool("editor", p.editor);
            p.cd = f.Float("cd", p.cd);
        },
        {"FillArea", "Bar", "Blink", "Mask", "minValue", "maxValue", "progressType", "barType", "m_Value", "cdStart",
         "editor", "cd"});

    types.Register<ToggleSilder>(
        "ToggleSilder",
        [](ToggleSilder& t, const FieldReader& f) {
            // Appends in template order without clearing, so the list is expected to be empty
            // beforehand.
            for (SceneObject* o : f.Objects("listToggles")) t.listToggles.emplace_back(o);
            t.toggleMark = f.Object("toggleMark");
            t.toggleValue = f.Int("toggleValue", t.toggleValue);
        },
        {"listToggles", "toggleMark", "toggleValue"});
}

} // namespace velmor
