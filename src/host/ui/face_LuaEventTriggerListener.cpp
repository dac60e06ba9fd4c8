// The scripts' face of LuaEventTriggerListener (global table): Get, the seven handlers and
// the function fields, in registration order.
#include "host/ui/LuaEventTriggerListener.h"
#include "host/ui/WidgetFaces.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace lua = platform::lua;
using platform::BaseEventData;
using platform::PointerEventData;
using L = LuaEventTriggerListener;

namespace {
// A handler called from a script without event data gets an empty one.
template <class Data, void (L::*Handler)(Data&)>
auto Forward() {
    return [](L& l, Data* data) {
        Data empty;
        (l.*Handler)(data ? *data : empty);
    };
}
} // namespace

namespace {

void BindLuaEventTriggerListener(lua::Registry& r) {
    r.Class<L, platform::Component>("", "LuaEventTriggerListener")
        .StaticMethod("Get", &L::Get)
        .Method("OnPointerClick", Forward<PointerEventData, &L::OnPointerClick>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnPointerEnter", Forward<PointerEventData, &L::OnPointerEnter>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnPointerExit", Forward<PointerEventData, &L::OnPointerExit>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnPointerUp", Forward<PointerEventData, &L::OnPointerUp>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnPointerDown", Forward<PointerEventData, &L::OnPointerDown>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnSelect", Forward<BaseEventData, &L::OnSelect>(), lua::Defaults(static_cast<BaseEventData*>(nullptr)))
        .Method("OnUpdateSelected", Forward<BaseEventData, &L::OnUpdateSelected>(), lua::Defaults(static_cast<BaseEventData*>(nullptr)))
        .Property("onClick", &L::onClick)
        .Property("onEnter", &L::onEnter)
        .Property("onExit", &L::onExit)
        .Property("onPress", &L::onPress)
        .Property("onLongPress", &L::onLongPress)
        .Property("onSelect", &L::onSelect)
        .Property("onUpdateSelect", &L::onUpdateSelect)
        .Property("durationThreshold", &L::durationThreshold);
}

} // namespace

// Places in the global table's registration order (WidgetFaces.h).
void AddLuaEventTriggerListenerFaces(WidgetFaces& faces) {
    faces.Add(40, BindLuaEventTriggerListener);
}

} // namespace velmor
