#pragma once
// ScrollRectEx: a scroll view that hands a drag to its ancestors when the drag runs along an
// axis it does not scroll on (a horizontal pager holding vertical lists, or the reverse).
// Whether a drag is handed on is decided once, at its begin (|dx| against |dy| of the first
// delta; equal magnitudes never route), and holds until that drag ends. Handing on calls
// every handler of the event's kind on every ancestor, from the parent up to the root.
// The potential-drag initialisation always goes to the ancestors first, then to the view.
#include "platform/ui/ScrollView.h"

namespace velmor {

class ScrollRectEx : public platform::ScrollView {
public:
    const char* KindName() const override { return "ScrollRectEx"; }

    void OnInitializePotentialDrag(platform::PointerEventData& eventData) override;
    void OnBeginDrag(platform::PointerEventData& eventData) override;
    void OnDrag(platform::PointerEventData& eventData) override;
    void OnEndDrag(platform::PointerEventData& eventData) override;

    bool RoutesToParent() const { return routeToParent; }


private:
    bool routeToParent = false;
};

} // namespace velmor
