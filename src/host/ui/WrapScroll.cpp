/*
 * Keeps item order, content position and current index in step while a strip is dragged or
 * scrolled. OnDrag feeds OnScrollValueChanged, which moves the content and may then rotate
 * m_listElts through PopBottom or PushCeil, laying the items out again. OnEndDrag chooses an index
 * and passes it to ScrollToIndex, where the lookups by object and by name end too. A rotation
 * renumbers the items, so m_nCurIndex and the drag's start position are corrected along with it.
 */
#include "host/ui/WrapScroll.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "host/core/Util.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/Glue.h"
#include "platform/tween/Shortcuts.h"
#include "platform/tween/Tween.h"

namespace velmor {

using platform::Ref;
using platform::SceneObject;
using platform::UIRectangle;
using platform::Vec2;
using platform::Vec3;

namespace {

std::string Text(Vec2 v) { return fmt::format("({:.2f}, {:.2f})", v.x, v.y); }
std::string Text(Vec3 v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }
Vec2 Flat(Vec3 v) { return {v.x, v.y}; }

// Seconds with three decimals and no leading zero before the point (".250", "12.500").
std::string Seconds(double t) {
    std::string s = fmt::format("{:.3f}", t);
    // rfind with position 0 tests the prefix only: 0.250 becomes .250 and -0.500 becomes -.500,
    // while 10.000 stays whole.
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

// The golf swing's overshoot, as a fraction of the viewport's width.
constexpr float kGolfOffset = 0.1f;

} // namespace

// Both references must be set before this runs. If both are missing, only content is named in the
// error.
void WrapScroll::OnCreate() {
    const char* missing = !content ? "content" : !viewport ? "viewport" : nullptr;
    if (missing) {
        m_Misconfigured = true;
        Util::LogError("WrapScroll on " + Owner().Path() + ": " + missing + " is not set");
        return;
    }
    // The viewport is measured once, here; the wrap limits, the half-viewport test and the golf
    // overshoot all use this stored size.
    m_rectViewPort = viewport->Size();
}

void WrapScroll::OnDestroy() {
    if (m_luaOnItemChanged) m_luaOnItemChanged.Release();
    m_luaOnItemChanged = LuaFunction();
}

// Tests content on each call as well as the flag, since the strip's object can go away after a
// good start.
bool WrapScroll::Ready() const { return !m_Misconfigured && content; }

Vec3 WrapScroll::ContentPosition() const { return content->LocalPosition(); }
void WrapScroll::SetContentPosition(Vec3 p) { content->SetLocalPosition(p); }

float WrapScroll::Extent(const UIRectangle& r) const {
    return scrollType == WrapScrollType::Horizontal ? r.Size().x : r.Size().y;
}

void WrapScroll::Log(const std::string& msg) {
    GetEngine().Log().Log(Seconds(GetEngine().Time().TimeSinceSceneLoad()) + "\t" + msg);
}

// --- items ----------------------------------------------------------------------------

void WrapScroll::AddListItem(SceneObject* rtElt) {
    if (!Ready() || !rtElt || rtElt->IsDestroyed()) return;
    UIRectangle* r = rtElt->GetComponent<UIRectangle>();
    if (!r) return;
    rtElt->SetParent(&content->Owner(), true);
    m_listElts.emplace_back(r);
}

// Walks the list with a running offset. Three items of 100 with a gap of 10 land at 0, 110 and 220
// (negative on the vertical axis, where down is minus); the offset ends at 330, and taking back
// the last gap gives a content size of 320.
void WrapScroll::ArrageItems() {
    if (!Ready()) return;
    // The loop below dereferences every entry, so dead ones must be gone first.
    DropDestroyedItems();
    const bool vertical = scrollType == WrapScrollType::Vertival;
    if (!vertical && scrollType != WrapScrollType::Horizontal) return;
    float s = 0;
    for (auto& item : m_listElts) {
        item->SetAnchoredPosition(vertical ? Vec2{0, -s} : Vec2{s, 0});
        s += Extent(*item) + m_fPadding;
    }
    // An empty list has no gap to take back: its size is 0, not -gap.
    float size = m_listElts.empty() ? 0 : s - m_fPadding;
    content->SetSizeWithCurrentAnchors(vertical ? UIRectangle::Axis::Vertical : UIRectangle::Axis::Horizontal, size);
}

void WrapScroll::ClearItems() {
    // Going backwards keeps the indices still to be visited valid after each erase. An entry whose
    // object is already gone is just removed.
    for (size_t i = m_listElts.size(); i-- > 0;) {
        if (UIRectangle* r = m_listElts[i].Get()) r->Owner().GetScene().Destroy(&r->Owner());
        m_listElts.erase(m_listElts.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// An item whose object a script destroyed leaves the ring rather than leave a hole in it.
void WrapScroll::DropDestroyedItems() {
    std::erase_if(m_listElts, [](const Ref<UIRectangle>& r) { return !r; });
}

// Moves the last item to the front and lays out again. Every other item's index grows by one, so
// the current index does too and still means the same item. The list must not be empty, and the
// caller must shift the content by the returned item's extent plus the gap to hide the change.
UIRectangle* WrapScroll::PopBottom() {
    Ref<UIRectangle> moved = m_listElts.back();
    m_listElts.pop_back();
    m_listElts.insert(m_listElts.begin(), moved);
    ArrageItems();
    ++m_nCurIndex;
    return moved.Get();
}

// The reverse of PopBottom: the first item goes to the end, the others move down one index, and
// the current index follows. The same conditions hold.
UIRectangle* WrapScroll::PushCeil() {
    Ref<UIRectangle> moved = m_listElts.front();
    m_listElts.erase(m_listElts.begin());
    m_listElts.push_back(moved);
    ArrageItems();
    --m_nCurIndex;
    return moved.Get();
}

void WrapScroll::SetItemsChangeListener(LuaFunction luaFunc) {
    // Setting the same function again must not release it, because it stays in use.
    if (m_luaOnItemChanged && m_luaOnItemChanged != luaFunc) m_luaOnItemChanged.Release();
    m_luaOnItemChanged = std::move(luaFunc);
}

// --- dragging -------------------------------------------------------------------------

void WrapScroll::MoveScroll(Vec2 delta) {
    Vec3 p = ContentPosition();
    if (scrollType == WrapScrollType::Vertival) p.y += delta.y;
    else if (scrollType == WrapScrollType::Horizontal) p.x += delta.x;
    else return;
    SetContentPosition(p);
}

Vec2 WrapScroll::OnScrollValueChanged(Vec2 delta) {
    if (!Ready()) return {};
    DropDestroyedItems(); // so that the item a wrap moves is always there
    // Nothing to move and nothing to wrap: the strip stays where it is.
    if (m_listElts.empty()) return Flat(ContentPosition());
    MoveScroll(delta);
    Log("this.content moved " + Text(delta));
    Log("this.content moved to " + Text(ContentPosition()));

    Vec3 p = ContentPosition();
    const Vec2 c = content->Size();
    const float g = m_fPadding;
    bool wrapped = false;
    // The position may run from 0 to content minus viewport: with a content of 320 and a viewport
    // of 200, from 0 to 120. Below 0 the last item is brought to the front, above 120 the first
    // goes to the end. The horizontal axis has the opposite sign, so its range is -120 to 0.
    if (scrollType == WrapScrollType::Vertival) {
        if (p.y < 0) {
            float shift = Extent(*PopBottom()) + g;
            p.y += shift;
            // The drag's start moves with the strip, so the distance measured in OnEndDrag stays
            // the pointer's travel. Starting at 5 and dragging by -20 gives -15; a wrap of 110
            // makes it 95 and the start 115, and the difference is still -20.
            m_posBegin.y += shift;
            wrapped = true;
        } else if (p.y > c.y - m_rectViewPort.y) {
            float shift = Extent(*PushCeil()) + g;
            p.y -= shift;
            m_posBegin.y -= shift;
            wrapped = true;
        }
    } else if (scrollType == WrapScrollType::Horizontal) {
        if (p.x > 0) {
            float shift = Extent(*PopBottom()) + g;
            p.x -= shift;
            m_posBegin.x -= shift;
            wrapped = true;
        } else if (p.x < m_rectViewPort.x - c.x) {
            float shift = Extent(*PushCeil()) + g;
            p.x += shift;
            m_posBegin.x += shift;
            wrapped = true;
        }
    }
    if (wrapped) {
        // Written after the rotation, which has already laid out the items at their new places;
        // leaving the old position would make the strip jump by one item.
        SetContentPosition(p);
        Log("this.content set to " + Text(ContentPosition()));
    }
    return Flat(ContentPosition());
}

void WrapScroll::OnBeginDrag(PointerEventData&) {
    if (!enableDrag || !Ready()) return;
    m_posBegin = Flat(ContentPosition());
    Log("OnBeginDrag " + Text(ContentPosition()) + " while begin " + Text(m_posBegin));
}

void WrapScroll::OnDrag(PointerEventData& eventData) {
    if (!enableDrag || !Ready()) return;
    OnScrollValueChanged(eventData.delta);
}

void WrapScroll::OnEndDrag(PointerEventData&) {
    if (!enableDrag || !Ready()) return;
    Log("OnEndDrag " + Text(ContentPosition()) + " while begin " + Text(m_posBegin));
    // Wraps have already been taken out of this difference. With a viewport of 400, a vertical
    // drag of 250 goes on to the next item, while one of 150 returns to the current item.
    Vec2 d = Flat(ContentPosition()) - m_posBegin;
    int target = m_nCurIndex;
    if (scrollType == WrapScrollType::Vertival) {
        if (d.y > 0.5f * m_rectViewPort.y) target = m_nCurIndex + 1;
        else if (d.y < -0.5f * m_rectViewPort.y) target = m_nCurIndex - 1;
    } else if (scrollType == WrapScrollType::Horizontal) {
        // The signs are swapped against the vertical case: later items lie to the right, so
        // pulling the strip left, a negative distance, leads to the next one.
        if (d.x > 0.5f * m_rectViewPort.x) target = m_nCurIndex - 1;
        else if (d.x < -0.5f * m_rectViewPort.x) target = m_nCurIndex + 1;
    }
    ScrollToIndex(target);
}

// --- scrolling to an item ---------------------------------------------------------------

void WrapScroll::ScrollToIndex(int nIndex, WrapScrollAnimateType animateType, float duration, LuaFunction scrollMidFunc,
                               LuaFunction scrollEndFunc) {
    if (!Ready() || nIndex < 0 || nIndex >= static_cast<int>(m_listElts.size())) return;
    Ref<UIRectangle> target = m_listElts[static_cast<size_t>(nIndex)];
    if (!target) return;
    Log("ScrollToIndex " + std::to_string(nIndex));
    const int animate = static_cast<int>(animateType);
    const bool horizontal = scrollType == WrapScrollType::Horizontal;
    // Only this branch uses the mid and end functions; a jump drops them without calling them.
    if (animate == 1 && horizontal) {
        StartGolf(*target, duration, std::move(scrollMidFunc), std::move(scrollEndFunc));
    } else if (animate <= 1) {
        // The position is the negated anchor of the item: a vertical item at -220 needs the
        // content at 220 to sit at the top edge.
        Vec3 p = ContentPosition();
        Vec2 a = target->AnchoredPosition();
        if (scrollType == WrapScrollType::Vertival) p.y = -a.y;
        else if (horizontal) p.x = -a.x;
        SetContentPosition(p);
    }
    // Set before the swing has run, so that a wrap in its middle corrects the new index rather
    // than the old one. The listener likewise hears of the item at once, not when the swing ends.
    m_nCurIndex = nIndex;
    if (m_luaOnItemChanged) {
        LuaFunction keep = m_luaOnItemChanged; // the call may replace the listener
        keep.Call(&target->Owner());
    }
}

// Swings the strip in four moves. With a viewport of 500, a start of -200 and a duration of 2, it
// goes to -150 in 0.5 s, to -202 in 0.1 s, to 50 left of the target in 0.5 s and onto the target
// in 0.3 s. That is 1.4 s, or 0.7 of the duration given. The callbacks hold Refs and test them,
// since widget, item or strip may be gone by then.
void WrapScroll::StartGolf(UIRectangle& target, float duration, LuaFunction mid, LuaFunction end) {
    auto& engine = GetEngine();
    SceneObject& strip = content->Owner();
    const double D = duration;
    const float x0 = ContentPosition().x;
    const float o = kGolfOffset * m_rectViewPort.x;
    Ref<WrapScroll> self(this);
    Ref<UIRectangle> item(&target);
    Ref<SceneObject> stripRef(&strip);

    auto sequence = platform::Sequence::Create(engine);
    sequence->Append(platform::LocalMoveX(strip, x0 + o, 0.25 * D));
    sequence->Append(platform::LocalMoveX(strip, x0 - 2, 0.05 * D));
    sequence->AppendCallback([self, item, stripRef, x0, o, D, mid = std::move(mid)]() mutable {
        if (!self || !self->Ready()) return;
        // Asks for the remaining distance to x0 - 2, which is about 0 after the move above, so the
        // call serves mainly to run the wrap check.
        self->OnScrollValueChanged({(x0 - 2) - self->ContentPosition().x, 0});
        // The item's anchor is read only now, because the wrap may just have laid it out
        // elsewhere. For the same reason this move could not be appended to the sequence
        // beforehand.
        if (item && stripRef) platform::LocalMoveX(*stripRef, -item->AnchoredPosition().x - o, 0.25 * D);
        if (mid) {
            // The function leaves the capture before it is called, so the callback no longer holds
            // it once it is released.
            LuaFunction call = std::move(mid);
            mid = LuaFunction();
            call.Call();
            call.Release();
        }
    });
    // The move started in the callback runs outside the sequence; this wait of equal length keeps
    // the next step from starting early.
    sequence->AppendInterval(0.25 * D);
    sequence->AppendCallback([self, item, stripRef, D] {
        if (!self || !item || !stripRef) return;
        platform::LocalMoveX(*stripRef, -item->AnchoredPosition().x, 0.15 * D);
    });
    sequence->AppendInterval(0.15 * D);
    sequence->AppendCallback([self, end = std::move(end)]() mutable {
        if (!self || !end) return;
        LuaFunction call = std::move(end);
        end = LuaFunction();
        call.Call();
        call.Release();
    });
    // The swing belongs to the widget: it ends quietly when the widget goes.
    sequence->SetTarget(Ref<platform::Object>(this));
}

// Takes the first match in display order, so of several items with one name the lowest index wins.
// Dead entries are skipped but still counted, which keeps the index right for ScrollToIndex.
// Without a match nothing happens.
template <class Match>
void WrapScroll::ScrollToFirst(Match&& match, WrapScrollAnimateType animateType, float duration, LuaFunction mid,
                               LuaFunction end) {
    for (size_t i = 0; i < m_listElts.size(); ++i) {
        UIRectangle* r = m_listElts[i].Get();
        if (r && match(r->Owner())) {
            ScrollToIndex(static_cast<int>(i), animateType, duration, std::move(mid), std::move(end));
            // The loop must stop here: both functions have been moved from, and the listener may
            // have changed the list.
            return;
        }
    }
}

void WrapScroll::ScrollToItem(SceneObject* rtItem, WrapScrollAnimateType animateType, float duration,
                              LuaFunction scrollMidFunc, LuaFunction scrollEndFunc) {
    if (!rtItem || rtItem->IsDestroyed()) return;
    ScrollToFirst([rtItem](SceneObject& o) { return &o == rtItem; }, animateType, duration, std::move(scrollMidFunc),
                  std::move(scrollEndFunc));
}

void WrapScroll::ScrollToItem(const std::string& name, WrapScrollAnimateType animateType, float duration,
                              LuaFunction scrollMidFunc, LuaFunction scrollEndFunc) {
    ScrollToFirst([&name](SceneObject& o) { return o.Name() == name; }, animateType, duration,
                  std::move(scrollMidFunc), std::move(scrollEndFunc));
}

} // namespace velmor
