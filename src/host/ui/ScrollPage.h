#pragma once
// ScrollPage: turns the scroll view on its object into a pager. Every active child of the
// content is a page, at evenly spaced normalized positions (page i of n at i / (n - 1); a
// single page at 0). On release it picks the page nearest to where the content stands, or,
// when a flick would coast more than half a page, the neighbour of the current page in the
// flick's direction; it stops the scroll view's own inertia and eases the content to that
// page on every fixed step (t = fixed step x smooting per step).
//
// Only a release by the player raises OnPageChanged(page count, new index); the script
// calls (MoveNext, MovePrevious, MovePage, LocatePage, ResetPos) never do. With no page
// (no active child) a release selects nothing and the moves return -1 and set nothing; so
// do they when the scroll view is gone.
//
// Ownership: OnPageChanged, beginDrag and endDrag are Lua functions the widget holds; a
// replaced one goes with its last copy, the held ones are released when it is destroyed.
// Main thread only.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"
#include "platform/lua/LuaReference.h"
#include "platform/ui/ScrollView.h"

namespace velmor {

class ScrollPage : public platform::Component, public platform::BeginDragHandler, public platform::EndDragHandler {
public:
    using LuaFunction = platform::lua::LuaFunction;
    using PointerEventData = platform::PointerEventData;

    enum class Movement { Horizontal = 0, Vertical = 1 };

    const char* KindName() const override { return "ScrollPage"; }

    Movement moveMent = Movement::Horizontal;
    int currentPageIndex = 0;
    float smooting = 40;
    bool fix = false; // the drag handlers ignore drags
    LuaFunction OnPageChanged; // (page count, new page index)
    LuaFunction beginDrag;
    LuaFunction endDrag;
    bool isDrag = false;

    // Target 0 and page 0; no callback.
    void ResetPos();
    // Recounts the active children of the content; the page list is rebuilt only when the
    // count changed and is not 0.
    void UpdatePages();
    // Each returns the new page index, or -1 (nothing set) with no scroll view or no page.
    int MoveNext();
    int MovePrevious();
    int MovePage(int page);
    // Recounts, selects the page and, at the end of this frame, puts the content straight
    // on it (no easing).
    int LocatePage(int page);

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;

    const std::vector<float>& Pages() const { return pages; }
    float TargetNormalizedPosition() const { return targetNormalizedPosition; }


protected:
    void OnCreate() override;
    void OnFixedUpdate() override;
    void OnDestroy() override;

private:
    platform::ScrollView* View() const { return scrollRect.Get(); }
    float Position() const;
    void SetPosition(float value);
    int Select(int page);

    platform::Ref<platform::ScrollView> scrollRect;
    std::vector<float> pages;
    float targetNormalizedPosition = 0;
};

} // namespace velmor
