// The scripts' face of ProgressBar and ToggleSilder (global table): their fields and Value,
// in registration order. The enumerations cross as numbers.
#include "host/ui/ProgressBar.h"
#include "host/ui/WidgetFaces.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace lua = platform::lua;
using platform::Ref;
using platform::SceneObject;
using platform::UIImage;
using platform::UIRectangle;

namespace {

// Gives scripts the ProgressBar's fields. The four scene references go out as plain pointers
// through Get() and are assigned back from a pointer, and the two enumerations are cast to and
// from int.
void BindProgressBar(lua::Registry& r) {
    using P = ProgressBar;
    // Value and m_Value are separate doors: writing Value runs SetValue, while writing m_Value
    // changes the field alone. minValue and maxValue are plain fields too, so setting them does
    // not call SetValue.
    r.Class<P, platform::Component>("", "ProgressBar")
        .Property("FillArea", [](P& p) { return p.FillArea.Get(); }, [](P& p, UIRectangle* v) { p.FillArea = v; })
        .Property("Bar", [](P& p) { return p.Bar.Get(); }, [](P& p, UIImage* v) { p.Bar = v; })
        .Property("Blink", [](P& p) { return p.Blink.Get(); }, [](P& p, UIImage* v) { p.Blink = v; })
        .Property("Mask", [](P& p) { return p.Mask.Get(); }, [](P& p, UIImage* v) { p.Mask = v; })
        .Property("minValue", &P::minValue)
        .Property("maxValue", &P::maxValue)
        .Property("progressType", [](P& p) { return static_cast<int>(p.progressType); },
                  [](P& p, int v) { p.progressType = static_cast<ProgressType>(v); })
        .Property("barType", [](P& p) { return static_cast<int>(p.barType); },
                  [](P& p, int v) { p.barType = static_cast<ProgressBarType>(v); })
        .Property("m_Value", &P::m_Value)
        .Property("cdStart", &P::cdStart)
        .Property("editor", &P::editor)
        .Property("cd", &P::cd)
        .Property("Value", &P::Value, [](P& p, float v) { p.SetValue(v); });
}

// Gives scripts the toggle list, the mark and the number. As with ProgressBar, writing Value goes
// through SetValue and writing toggleValue touches the field alone.
void BindToggleSilder(lua::Registry& r) {
    using T = ToggleSilder;
    r.Class<T, platform::Component>("", "ToggleSilder")
        .Property("listToggles",
                  [](T& t) {
                      // The getter builds a new vector on each read, so changing the result leaves
                      // listToggles as it was; a script has to assign the whole list back. Null
                      // entries are kept, which keeps positions equal to those in listToggles.
                      std::vector<SceneObject*> out;
                      for (const auto& o : t.listToggles) out.push_back(o.Get());
                      return out;
                  },
                  [](T& t, std::vector<SceneObject*> v) { t.listToggles.assign(v.begin(), v.end()); })
        .Property("toggleMark", [](T& t) { return t.toggleMark.Get(); }, [](T& t, SceneObject* v) { t.toggleMark = v; })
        .Property("toggleValue", &T::toggleValue)
        .Property("Value", &T::Value, [](T& t, int32_t v) { t.SetValue(v); });
}

} // namespace

// Places in the global table's registration order (WidgetFaces.h).
void AddProgressBarFaces(WidgetFaces& faces) {
    // The two faces take separate places because others sit between them: ScrollPage at 50 and
    // MaskStencil at 60.
    faces.Add(30, BindProgressBar);
    faces.Add(70, BindToggleSilder);
}

} // namespace velmor
