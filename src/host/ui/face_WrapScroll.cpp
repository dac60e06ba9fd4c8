// The scripts' face of WrapScroll (global table) and of its nested WrapScrollAnimateType:
// the drag handlers, the item functions and the fields, in registration order.
#include <vector>

#include "host/ui/WidgetFaces.h"
#include "host/ui/WrapScroll.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace lua = platform::lua;
using platform::PointerEventData;
using platform::SceneObject;
using platform::UIRectangle;
using W = WrapScroll;
using Animate = WrapScroll::WrapScrollAnimateType;

namespace {
// A handler called from a script without event data gets an empty one (no movement).
template <void (W::*Handler)(PointerEventData&)>
auto Forward() {
    // The handler is a template argument, so the lambda captures nothing and each drag method gets
    // a wrapper of its own. The pointer parameter is what lets a script omit the data, since the
    // handlers themselves take a reference.
    return [](W& w, PointerEventData* data) {
        // Lives only until the handler returns, so a handler must not keep the reference it is
        // given.
        PointerEventData empty;
        (w.*Handler)(data ? *data : empty);
    };
}
// Fills the last four parameters of the scroll calls: ScrollToItem(item) runs as
// ScrollToItem(item, None, 2, empty function, empty function). Both ScrollToItem overloads and
// ScrollToIndex share it, so their trailing parameters must stay in this order.
auto ScrollDefaults() { return lua::Defaults(Animate::None, 2.0f, lua::LuaFunction(), lua::LuaFunction()); }
} // namespace

namespace {

// Registers the class first and its nested enumeration after it, both under the one place this
// face takes in the order.
void BindWrapScroll(lua::Registry& r) {
    // ScrollToItem accepts a scene object or a name; the lambdas spell out the two signatures so
    // that each overload can carry its own defaults. Padding is written through SetPadding,
    // whereas enableDrag is a bare field and scrollType is cast from a number.
    r.Class<W, platform::Component>("", "WrapScroll")
        .Method("OnBeginDrag", Forward<&W::OnBeginDrag>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnEndDrag", Forward<&W::OnEndDrag>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnDrag", Forward<&W::OnDrag>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("AddListItem", &W::AddListItem)
        .Method("SetItemsChangeListener", &W::SetItemsChangeListener)
        .Method("ScrollToItem",
                lua::Overloads(lua::Overload(
                                   [](W& w, SceneObject* item, Animate a, float d, lua::LuaFunction mid,
                                      lua::LuaFunction end) { w.ScrollToItem(item, a, d, mid, end); },
                                   ScrollDefaults()),
                               lua::Overload(
                                   [](W& w, const std::string& name, Animate a, float d, lua::LuaFunction mid,
                                      lua::LuaFunction end) { w.ScrollToItem(name, a, d, mid, end); },
                                   ScrollDefaults())))
        .Method("ScrollToIndex", &W::ScrollToIndex, ScrollDefaults())
        .Method("ClearItems", &W::ClearItems)
        .Method("ArrageItems", &W::ArrageItems)
        .Property("content", [](W& w) { return w.content.Get(); },
                  [](W& w, UIRectangle* c) { w.content = platform::Ref<UIRectangle>(c); })
        .Property("viewport", [](W& w) { return w.viewport.Get(); },
                  [](W& w, UIRectangle* v) { w.viewport = platform::Ref<UIRectangle>(v); })
        .Property("scrollType", [](W& w) { return static_cast<int>(w.scrollType); },
                  [](W& w, int t) { w.scrollType = static_cast<W::WrapScrollType>(t); })
        .Property("m_listElts",
                  [](W& w) {
                      // A copy made for each read: editing it does not alter m_listElts. Null
                      // elements are passed along here, although the setter drops them.
                      std::vector<UIRectangle*> out;
                      for (auto& e : w.m_listElts) out.push_back(e.Get());
                      return out;
                  },
                  [](W& w, std::vector<UIRectangle*> items) {
                      // Assignment replaces the whole list and closes gaps: {a, null, b} is stored
                      // as {a, b}, so b moves from the third position to the second. Clearing
                      // first cannot disturb the input, because items is a vector of its own.
                      w.m_listElts.clear();
                      for (UIRectangle* e : items)
                          if (e) w.m_listElts.emplace_back(e);
                  })
        .Property("enableDrag", &W::enableDrag)
        .Property("Padding", &W::Padding, &W::SetPadding);
    // Scripts get named values for the animation argument of the scroll calls. scrollType has no
    // such table here and stays a plain number.
    r.Enum<Animate>("WrapScroll", "WrapScrollAnimateType").Value("None", Animate::None).Value("Golf", Animate::Golf);
}

} // namespace

// Places in the global table's registration order (WidgetFaces.h).
void AddWrapScrollFaces(WidgetFaces& faces) {
    // Place 20 comes before ProgressBar's 30.
    faces.Add(20, BindWrapScroll);
}

} // namespace velmor
