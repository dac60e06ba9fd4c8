/*
 * Page selection writes a target position and the fixed step moves the content towards it, so the
 * script moves and a released drag leave the motion to OnFixedUpdate. LocatePage also schedules a
 * direct placement. It recounts the pages before selecting, as each fixed step does, while the
 * other moves use the page list as it stands. Easing rests while isDrag is set, so it does not
 * pull against the player's drag.
 */
#include "host/ui/ScrollPage.h"

#include <algorithm>
#include <cmath>

#include "host/core/Util.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/Glue.h"

namespace velmor {

using platform::ScrollView;

namespace {

void Raise(platform::lua::LuaFunction& fn) {
    if (!fn) return;
    platform::lua::LuaFunction keep = fn; // the call may replace the field
    keep.Call();
}

// The arguments are held by value because the routine outlives the call that starts it. The
// position is therefore the one chosen at that call, and the view is tested after the wait since
// it may be gone by then.
platform::Routine PlaceAtEndOfFrame(platform::Ref<ScrollView> view, bool horizontal, float position) {
    co_await platform::EndOfFrame{};
    if (!view) co_return;
    if (horizontal) view->SetHorizontalNormalizedPosition(position);
    else view->SetVerticalNormalizedPosition(position);
}

} // namespace

void ScrollPage::OnCreate() {
    scrollRect = platform::Ref<ScrollView>(Owner().GetComponent<ScrollView>());
    if (!scrollRect) Util::LogError("ScrollPage on " + Owner().Path() + ": scroll view is not set");
    else if (!scrollRect->content) Util::LogError("ScrollPage on " + Owner().Path() + ": content is not set");
}

void ScrollPage::OnDestroy() {
    for (LuaFunction* f : {&OnPageChanged, &beginDrag, &endDrag}) {
        if (*f) f->Release();
        *f = LuaFunction();
    }
}

float ScrollPage::Position() const {
    return moveMent == Movement::Horizontal ? View()->HorizontalNormalizedPosition() : View()->VerticalNormalizedPosition();
}

void ScrollPage::SetPosition(float value) {
    if (moveMent == Movement::Horizontal) View()->SetHorizontalNormalizedPosition(value);
    else View()->SetVerticalNormalizedPosition(value);
}

void ScrollPage::UpdatePages() {
    ScrollView* view = View();
    platform::UIRectangle* content = view ? view->content.Get() : nullptr;
    if (!content) return;
    int n = 0;
    for (platform::SceneObject* child : content->Owner().Children())
        if (child->ActiveSelf()) ++n;
    if (n == 0 || n == static_cast<int>(pages.size())) return;
    pages.clear();
    // Five active children give 0, 0.25, 0.5, 0.75 and 1; a single one is handled apart because i
    // / (n - 1) would divide by zero.
    for (int i = 0; i < n; ++i) pages.push_back(n == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1));
}

void ScrollPage::ResetPos() {
    targetNormalizedPosition = 0;
    currentPageIndex = 0;
}

int ScrollPage::Select(int page) {
    if (!View() || pages.empty()) return -1;
    // Clamping makes a move past either end stay on the end page and return its index, so -1 is
    // left to mean that nothing could be selected.
    currentPageIndex = std::clamp(page, 0, static_cast<int>(pages.size()) - 1);
    targetNormalizedPosition = pages[static_cast<size_t>(currentPageIndex)];
    return currentPageIndex;
}

int ScrollPage::MoveNext() { return Select(currentPageIndex + 1); }
int ScrollPage::MovePrevious() { return Select(currentPageIndex - 1); }
int ScrollPage::MovePage(int page) { return Select(page); }

int ScrollPage::LocatePage(int page) {
    UpdatePages();
    int index = Select(page);
    if (index >= 0)
        StartRoutine(PlaceAtEndOfFrame(scrollRect, moveMent == Movement::Horizontal, targetNormalizedPosition));
    return index;
}

void ScrollPage::OnFixedUpdate() {
    UpdatePages();
    if (!View() || isDrag || pages.size() < 2) return;
    // A fixed step of 0.02 with smooting 40 gives t = 0.8, so a gap of 0.5 shrinks to 0.1 in one
    // step. The upper clamp keeps a large product from overshooting the target.
    float t = std::clamp(static_cast<float>(GetEngine().Time().FixedStep()) * smooting, 0.0f, 1.0f);
    float p = Position();
    SetPosition(p + (targetNormalizedPosition - p) * t);
}

void ScrollPage::OnBeginDrag(PointerEventData&) {
    if (fix) return;
    isDrag = true;
    Raise(beginDrag);
}

void ScrollPage::OnEndDrag(PointerEventData&) {
    if (fix) return;
    isDrag = false;
    Raise(endDrag);
    ScrollView* view = View();
    if (!view || !view->content || pages.empty()) return;

    const bool horizontal = moveMent == Movement::Horizontal;
    const float v = horizontal ? view->Velocity().x : view->Velocity().y;
    const platform::Vec2 size = view->content->Size();
    const float S = horizontal ? size.x : size.y;
    const float p = Position();
    const float dt = static_cast<float>(GetEngine().Time().UnscaledFrameTime());
    const float r = std::pow(view->decelerationRate, dt);
    // The coasting the scroll view would do, as a normalized offset; not a number when
    // there is no velocity (or no deceleration), so that no flick follows.
    const float a = v * r;
    const float t = v / a;
    // Since t equals 1 / r, this reduces to -v / (2 * r * S): v = -400, r = 0.8 and S = 1000 give
    // 0.25.
    const float coast = -(v * t - 0.5f * a * t * t) / S;

    const int n = static_cast<int>(pages.size());
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(pages[static_cast<size_t>(i)] - p) < std::fabs(pages[static_cast<size_t>(k)] - p)) k = i;
    // pages[1] is the gap between neighbouring pages, hence the n >= 2 test first; with five pages
    // the offset must exceed 0.125. A drag that already reached another page gets no extra step.
    if (n >= 2 && k == currentPageIndex && std::fabs(p + coast - pages[static_cast<size_t>(k)]) > 0.5f * pages[1])
        k = std::clamp(k + (v < 0 ? 1 : -1), 0, n - 1);
    if (k != currentPageIndex) {
        currentPageIndex = k;
        if (OnPageChanged) {
            LuaFunction keep = OnPageChanged;
            keep.Call(n, k);
        }
    }
    targetNormalizedPosition = pages[static_cast<size_t>(k)];
    // The view is looked up again because the page callback may have removed it. Stopping comes
    // last, after the velocity has been read.
    if (ScrollView* still = View()) still->StopMovement();
}

} // namespace velmor
