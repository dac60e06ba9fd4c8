/*
 * Moves a content rectangle behind a view in response to drags and the wheel, and lets it glide or
 * spring back in a late step each frame. UpdateBounds measures both rectangles in the view's
 * space, CalculateOffset tells from those stored bounds how far the content must move to cover the
 * view again, and SetContentPosition writes the result. Dragging works from the points recorded
 * when it began, while the late step handles motion after release. The late step ends by saving
 * position and bounds, which serve both change detection and the next frame's drag velocity.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace velmor::platform {

namespace {
float Axis(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }
Vec2 Min(const Rect& r) { return {r.x, r.y}; }
Vec2 Max(const Rect& r) { return {r.xMax(), r.yMax()}; }
Vec2 Size(const Rect& r) { return {r.width, r.height}; }

// How far an elastic edge gives when pulled `over` units past it in a view `viewSize` long.
float RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    float s = over < 0 ? -1.0f : 1.0f;
    return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * s;
}

// A critically damped spring towards `target`, reaching it in about `smoothTime` seconds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Never past the target.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

bool SameRect(const Rect& a, const Rect& b) { return a == b; }
} // namespace


UIRectangle* ScrollView::View() {
    if (UIRectangle* v = viewport.Get()) return v;
    return Owner().GetComponent<UIRectangle>();
}

Vec2 ScrollView::ContentPosition() const {
    UIRectangle* c = content.Get();
    if (!c) return {};
    Vec3 p = c->LocalPosition();
    return {p.x, p.y};
}

// Goes from screen to world through the root canvas, then removes the view's position and scale,
// so pointer movement is measured in the view's units. Without a canvas the screen point is taken
// as a world point.
Vec2 ScrollView::PointerInView(Vec2 screen) {
    UIRectangle* view = View();
    if (!view) return screen;
    Vec2 world = screen;
    if (Canvas* canvas = view->RootCanvas()) world = canvas->ScreenToWorld(screen);
    Vec3 rel = Unscale(Vec3{world.x, world.y, 0} - view->Owner().Position(), view->Owner().WorldScale());
    return {rel.x, rel.y};
}

// An axis whose flag is off keeps its current coordinate, whatever the caller asks for. The bounds
// are measured again after a move so that a following CalculateOffset sees the new place.
void ScrollView::SetContentPosition(Vec2 position) {
    UIRectangle* c = content.Get();
    if (!c) return;
    Vec3 p = c->LocalPosition();
    if (!horizontal) position.x = p.x;
    if (!vertical) position.y = p.y;
    if (position.x == p.x && position.y == p.y) return;
    c->SetLocalPosition({position.x, position.y, p.z});
    UpdateBounds();
}

void ScrollView::UpdateBounds() {
    UIRectangle* view = View();
    UIRectangle* c = content.Get();
    m_ViewBounds = view ? view->LocalRect() : Rect{};
    if (!c || !view) {
        m_ContentBounds = {};
        return;
    }
    // The content's rectangle in the view's space (placement composes positions and scales).
    SceneObject& vo = view->Owner();
    SceneObject& co = c->Owner();
    Vec3 vs = vo.WorldScale(), cs = co.WorldScale();
    // Dividing by the view's scale expresses both the offset and the size in view units, so the
    // result can be compared directly with the view's own rectangle.
    Vec3 rel = Unscale(co.Position() - vo.Position(), vs);
    Vec3 scale = Unscale(cs, vs);
    Rect local = c->LocalRect();
    Rect bounds{rel.x + local.x * scale.x, rel.y + local.y * scale.y, local.width * scale.x, local.height * scale.y};
    // A content smaller than the view grows to it, about the content's pivot.
    for (int axis = 0; axis < 2; ++axis) {
        float size = axis == 0 ? bounds.width : bounds.height;
        float viewSize = axis == 0 ? m_ViewBounds.width : m_ViewBounds.height;
        if (size >= viewSize) continue;
        // A content 100 high in a view 300 high has an excess of 200. With pivot y 1 the bottom
        // drops by 200 and the top edge stays; with pivot 0.5 each side gains 100.
        float excess = viewSize - size;
        float pivot = axis == 0 ? c->Pivot().x : c->Pivot().y;
        if (axis == 0) {
            bounds.x -= excess * pivot;
            bounds.width = viewSize;
        } else {
            bounds.y -= excess * pivot;
            bounds.height = viewSize;
        }
    }
    m_ContentBounds = bounds;
}

Rect ScrollView::ContentBounds() {
    UpdateBounds();
    return m_ContentBounds;
}

Rect ScrollView::ViewBounds() {
    UpdateBounds();
    return m_ViewBounds;
}

// Returns the correction needed if the content were first moved by `delta`, zero when it would
// still cover the view. It reads the stored bounds, so UpdateBounds must have run since the last
// change.
Vec2 ScrollView::CalculateOffset(Vec2 delta) const {
    Vec2 offset{};
    if (movementType == MovementType::Unrestricted) return offset;
    Vec2 min = Min(m_ContentBounds) + delta, max = Max(m_ContentBounds) + delta;
    Vec2 vmin = Min(m_ViewBounds), vmax = Max(m_ViewBounds);
    if (horizontal) {
        // With the view's left edge at 0 and the content's at 10, the gap gives an offset of -10.
        // One edge per axis is enough, because UpdateBounds makes the content at least as large as
        // the view.
        if (min.x > vmin.x) offset.x = vmin.x - min.x;
        else if (max.x < vmax.x) offset.x = vmax.x - max.x;
    }
    if (vertical) { // the top edge first: a short list sits at the top
        if (max.y < vmax.y) offset.y = vmax.y - max.y;
        else if (min.y > vmin.y) offset.y = vmin.y - min.y;
    }
    return offset;
}

// --- normalized positions ---------------------------------------------------------------

float ScrollView::HorizontalNormalizedPosition() {
    UpdateBounds();
    float hidden = m_ContentBounds.width - m_ViewBounds.width;
    if (hidden <= 0) return m_ViewBounds.x > m_ContentBounds.x ? 1.0f : 0.0f;
    return (m_ViewBounds.x - m_ContentBounds.x) / hidden;
}

float ScrollView::VerticalNormalizedPosition() {
    UpdateBounds();
    float hidden = m_ContentBounds.height - m_ViewBounds.height;
    // With nothing hidden there is nothing to divide by, so the answer is just one end or the
    // other. Otherwise 0 is the bottom of the content and 1 the top.
    if (hidden <= 0) return m_ViewBounds.y > m_ContentBounds.y ? 1.0f : 0.0f;
    return (m_ViewBounds.y - m_ContentBounds.y) / hidden;
}

// Solves the normalized position for the content's near edge: with 200 units hidden and the view
// starting at 0, a value of 0.25 wants that edge at -50. The value is not clamped, so one outside
// 0..1 asks for a place past the edge.
void ScrollView::SetNormalizedPosition(float value, int axis) {
    UpdateBounds();
    float hidden = Axis(Size(m_ContentBounds), axis) - Axis(Size(m_ViewBounds), axis);
    float wantedMin = Axis(Min(m_ViewBounds), axis) - value * hidden;
    float move = wantedMin - Axis(Min(m_ContentBounds), axis);
    Vec2 p = ContentPosition();
    SetAxis(p, axis, Axis(p, axis) + move);
    // Only the asked axis moves, whatever the flags say.
    bool h = horizontal, v = vertical;
    // SetContentPosition would ignore a closed axis, so both flags are opened for the call and put
    // back after it. The other axis of `p` still holds its current coordinate and does not move.
    horizontal = vertical = true;
    if (std::fabs(move) > 0.01f) {
        SetContentPosition(p);
        // Without this, leftover speed would carry the content away from the place just asked for.
        SetAxis(m_Velocity, axis, 0);
    }
    horizontal = h;
    vertical = v;
}

// --- listeners --------------------------------------------------------------------------

void ScrollView::NotifyIfChanged() {
    Vec2 position = ContentPosition();
    bool changed = !m_HasPrev || !SameRect(m_ViewBounds, m_PrevViewBounds) ||
                   !SameRect(m_ContentBounds, m_PrevContentBounds) || !(position == m_PrevPosition);
    // The state is saved before the listeners run, so content moved by a listener counts as a
    // change at the next late step.
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
    m_PrevPosition = position;
    bool first = !m_HasPrev;
    m_HasPrev = true;
    if (!changed || first || m_Listeners.Empty()) return;
    // Nothing is touched after this call, since a listener may destroy the control.
    m_Listeners.Run(*this, NormalizedPosition());
}

// --- events -----------------------------------------------------------------------------

void ScrollView::OnInitializePotentialDrag(PointerEventData&) { m_Velocity = {}; }

void ScrollView::OnBeginDrag(PointerEventData& e) {
    if (!IsActiveAndEnabled() || !HasContent()) return;
    UpdateBounds();
    m_PointerStart = PointerInView(e.position);
    m_ContentStart = ContentPosition();
    m_Dragging = true;
}

void ScrollView::OnDrag(PointerEventData& e) {
    if (!m_Dragging || !IsActiveAndEnabled() || !HasContent()) return;
    UpdateBounds();
    Vec2 pointer = PointerInView(e.position);
    // Measuring from the start of the drag, not from the last event, keeps limits and rounding
    // from adding up: the content lines up with the pointer again once it returns within range.
    Vec2 position = m_ContentStart + (pointer - m_PointerStart);
    Vec2 offset = CalculateOffset(position - ContentPosition());
    position = position + offset;
    // The offset has already put the content at its edge; here part of the overshoot is given
    // back. In a view 100 wide, dragging 100 past gives an offset of -100, and subtracting about
    // -35.5 leaves the content 35.5 past the edge.
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0) position.x -= RubberDelta(offset.x, m_ViewBounds.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, m_ViewBounds.height);
    }
    SetContentPosition(position);
}

void ScrollView::OnEndDrag(PointerEventData&) { m_Dragging = false; }

void ScrollView::OnScroll(PointerEventData& e) {
    if (!IsActiveAndEnabled() || !HasContent()) return;
    UpdateBounds();
    Vec2 delta = e.scrollDelta;
    // A wheel step up shows what lies above: the content moves down.
    delta.y = -delta.y;
    // With one axis open, the larger of the two wheel movements drives it, so a sideways wheel
    // still scrolls a vertical list: a delta of (3, 1) becomes 3 on y.
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vec2 position = ContentPosition() + delta * scrollSensitivity;
    // Only clamped movement is limited at once; an elastic content may pass its edge here and is
    // pulled back by the late step.
    if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - ContentPosition());
    m_Scrolling = true;
    SetContentPosition(position);
}

// --- the late step ------------------------------------------------------------------------

void ScrollView::OnEnable() { m_HasPrev = false; }

void ScrollView::OnDisable() {
    m_Dragging = false;
    m_Scrolling = false;
    m_Velocity = {};
}

void ScrollView::OnLateUpdate() {
    if (!HasContent()) return;
    UpdateBounds();
    const float dt = static_cast<float>(GetEngine().Time().UnscaledFrameTime());
    Vec2 offset = CalculateOffset({});
    // Skipped during a drag, when the pointer decides the position, and when the content is at
    // rest inside its limits.
    if (!m_Dragging && dt > 0 && (!(offset == Vec2{}) || !(m_Velocity == Vec2{}))) {
        Vec2 position = ContentPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float v = Axis(m_Velocity, axis);
            if (movementType == MovementType::Elastic && Axis(offset, axis) != 0) {
                // A wheel step since the last late step triples the spring time, so the pull back
                // to the edge is softer while the wheel is turning.
                float smooth = elasticity * (m_Scrolling ? 3.0f : 1.0f);
                float p = Axis(position, axis);
                SetAxis(position, axis, SmoothDamp(p, p + Axis(offset, axis), v, smooth, dt));
                if (std::fabs(v) < 1) v = 0;
            } else if (inertia) {
                // The rate is the share of speed left after one second, whatever the frame rate:
                // at 0.25, half a second keeps half. Decay alone never reaches zero, so speeds
                // under 1 unit per second are cut off.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                SetAxis(position, axis, Axis(position, axis) + v * dt);
            } else {
                v = 0;
            }
            SetAxis(m_Velocity, axis, v);
        }
        // Inertia may have carried the content past an edge in this step, so the clamped mode
        // corrects the position before it is written.
        if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - ContentPosition());
        SetContentPosition(position);
    }
    if (m_Dragging && inertia && dt > 0) {
        // The drag's velocity, smoothed over about a tenth of a second.
        Vec2 moved = ContentPosition() - m_PrevPosition;
        Vec2 now = moved * (1 / dt);
        float t = std::min(1.0f, dt * 10);
        // With dt 0.02 and a move of 4 units, `now` is 200 and t is 0.2, so a velocity of 0
        // becomes 40. The cap on t keeps a long frame from overshooting the measured speed.
        m_Velocity = m_Velocity + (now - m_Velocity) * t;
    }
    if (!horizontal) m_Velocity.x = 0;
    if (!vertical) m_Velocity.y = 0;
    m_Scrolling = false;
    // Must come after the drag velocity is worked out, because it overwrites m_PrevPosition with
    // the current position.
    NotifyIfChanged();
}

} // namespace velmor::platform
