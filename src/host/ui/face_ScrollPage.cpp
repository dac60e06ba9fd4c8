// The scripts' face of ScrollPage (global table): the page functions, the drag handlers
// and the fields, in registration order. The callbacks are Lua functions.
#include "host/ui/ScrollPage.h"
#include "host/ui/WidgetFaces.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace lua = platform::lua;
using platform::PointerEventData;
using P = ScrollPage;

namespace {
// The event data is not read: a script may leave it out.
template <void (P::*Handler)(PointerEventData&)>
auto Forward() {
    return [](P& p, PointerEventData* data) {
        PointerEventData empty;
        (p.*Handler)(data ? *data : empty);
    };
}
} // namespace

namespace {

void BindScrollPage(lua::Registry& r) {
    r.Class<P, platform::Component>("", "ScrollPage")
        .Method("ResetPos", &P::ResetPos)
        .Method("OnBeginDrag", Forward<&P::OnBeginDrag>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("OnEndDrag", Forward<&P::OnEndDrag>(), lua::Defaults(static_cast<PointerEventData*>(nullptr)))
        .Method("UpdatePages", &P::UpdatePages)
        .Method("MoveNext", &P::MoveNext)
        .Method("MovePrevious", &P::MovePrevious)
        .Method("MovePage", &P::MovePage)
        .Method("LocatePage", &P::LocatePage)
        .Property("moveMent", [](P& p) { return static_cast<int>(p.moveMent); },
                  [](P& p, int m) { p.moveMent = m == 1 ? P::Movement::Vertical : P::Movement::Horizontal; })
        .Property("currentPageIndex", &P::currentPageIndex)
        .Property("smooting", &P::smooting)
        .Property("fix", &P::fix)
        .Property("OnPageChanged", &P::OnPageChanged)
        .Property("beginDrag", &P::beginDrag)
        .Property("endDrag", &P::endDrag)
        .Property("isDrag", &P::isDrag);
}

} // namespace

// Places in the global table's registration order (WidgetFaces.h).
void AddScrollPageFaces(WidgetFaces& faces) {
    faces.Add(50, BindScrollPage);
}

} // namespace velmor
