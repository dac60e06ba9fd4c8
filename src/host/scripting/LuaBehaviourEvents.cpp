// A script component's pointer and selection events: each goes to the table function of
// the event's handler name, as fn(table, eventData).
#include "host/scripting/LuaBehaviour.h"
#include "platform/lua/Glue.h"

namespace velmor {

using platform::BaseEventData;
using platform::EventKind;
using platform::PointerEventData;

namespace {
// Handles and the event methods both take the name from here, so the function that is checked for
// is the one that gets called. There is no default case: a compiler that warns about unhandled
// enumerators can then point at a kind that has no name yet.
const char* FunctionName(EventKind kind) {
    switch (kind) {
    case EventKind::PointerEnter: return "OnPointerEnter";
    case EventKind::PointerExit: return "OnPointerExit";
    case EventKind::PointerDown: return "OnPointerDown";
    case EventKind::PointerUp: return "OnPointerUp";
    case EventKind::PointerClick: return "OnPointerClick";
    case EventKind::InitializePotentialDrag: return "OnInitializePotentialDrag";
    case EventKind::BeginDrag: return "OnBeginDrag";
    case EventKind::Drag: return "OnDrag";
    case EventKind::EndDrag: return "OnEndDrag";
    case EventKind::Select: return "OnSelect";
    case EventKind::Deselect: return "OnDeselect";
    case EventKind::UpdateSelected: return "OnUpdateSelected";
    case EventKind::Scroll: return "OnScroll";
    }
    return "";
}

// The script gets its own copy of the data: one it keeps past the call stays valid.
template <class Data>
void CallHandler(const platform::lua::LuaTable& table, EventKind kind, const Data& data) {
    if (!table.IsLive()) return;
    // The function is looked up again on each event, not kept in a member as the per-frame
    // functions are, so one that the script assigns or clears at run time counts from the next
    // event. It may also have gone since Handles was asked, hence the liveness test here.
    if (auto fn = table.GetFunction(FunctionName(kind)); fn.IsLive()) fn.Call(table, data);
}
} // namespace

bool LuaBehaviour::Handles(EventKind kind) const {
    // The table is tested first because it may be stored without being live; the lookup is then
    // skipped. With a table that defines only OnDrag, Drag gives true and BeginDrag gives false.
    return luaTable.IsLive() && luaTable.GetFunction(FunctionName(kind)).IsLive();
}

void LuaBehaviour::OnPointerEnter(PointerEventData& d) { CallHandler(luaTable, EventKind::PointerEnter, d); }
void LuaBehaviour::OnPointerExit(PointerEventData& d) { CallHandler(luaTable, EventKind::PointerExit, d); }
void LuaBehaviour::OnPointerDown(PointerEventData& d) { CallHandler(luaTable, EventKind::PointerDown, d); }
void LuaBehaviour::OnPointerUp(PointerEventData& d) { CallHandler(luaTable, EventKind::PointerUp, d); }
void LuaBehaviour::OnPointerClick(PointerEventData& d) { CallHandler(luaTable, EventKind::PointerClick, d); }
void LuaBehaviour::OnInitializePotentialDrag(PointerEventData& d) {
    CallHandler(luaTable, EventKind::InitializePotentialDrag, d);
}
void LuaBehaviour::OnBeginDrag(PointerEventData& d) { CallHandler(luaTable, EventKind::BeginDrag, d); }
void LuaBehaviour::OnDrag(PointerEventData& d) { CallHandler(luaTable, EventKind::Drag, d); }
void LuaBehaviour::OnEndDrag(PointerEventData& d) { CallHandler(luaTable, EventKind::EndDrag, d); }
void LuaBehaviour::OnScroll(PointerEventData& d) { CallHandler(luaTable, EventKind::Scroll, d); }
// The selection events carry BaseEventData, so CallHandler is instantiated for that type too and
// the script gets no pointer fields.
void LuaBehaviour::OnSelect(BaseEventData& d) { CallHandler(luaTable, EventKind::Select, d); }
void LuaBehaviour::OnDeselect(BaseEventData& d) { CallHandler(luaTable, EventKind::Deselect, d); }
void LuaBehaviour::OnUpdateSelected(BaseEventData& d) { CallHandler(luaTable, EventKind::UpdateSelected, d); }

} // namespace velmor
