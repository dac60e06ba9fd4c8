/*
 * Computes UI rectangles on demand from anchors, pivot, size delta and the parent's rectangle;
 * only the inputs are stored, never the resulting rectangle. The position lives in the owner's
 * local position, and the anchored position is derived from it. Shape setters go through Reshape,
 * which applies the change, and AfterResize, which then notifies listeners and moves the children
 * recursively. World-space queries scale and offset the local rectangle by the owner's world scale
 * and position.
 */
#include "platform/ui/UIRectangle.h"

#include <algorithm>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace velmor::platform {

namespace {
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
} // namespace

UIRectangle* UIRectangle::ParentRectangle() const {
    SceneObject* parent = Owner().Parent();
    return parent ? parent->GetComponent<UIRectangle>() : nullptr;
}

Canvas* UIRectangle::RootCanvas() const {
    Canvas* found = nullptr;
    // The walk goes on after a match, so with nested canvases the outermost one wins.
    for (SceneObject* o = &Owner(); o; o = o->Parent())
        if (Canvas* c = o->GetComponent<Canvas>()) found = c;
    return found;
}

Rect UIRectangle::ParentLocalRect() const {
    UIRectangle* p = ParentRectangle();
    return p ? p->LocalRect() : Rect{};
}

// The size is the parent's span between the anchors plus the size delta, and the origin is set so
// that the pivot falls on (0, 0). For a parent width of 200, anchors 0.25 and 0.75, delta 20 and
// pivot 0.5, the width is 120 and x is -60.
Rect UIRectangle::RectFor(const Rect& parent) const {
    Vec2 size{parent.width * (m_AnchorMax.x - m_AnchorMin.x) + m_SizeDelta.x,
              parent.height * (m_AnchorMax.y - m_AnchorMin.y) + m_SizeDelta.y};
    return Rect{-m_Pivot.x * size.x, -m_Pivot.y * size.y, size.x, size.y};
}

Rect UIRectangle::LocalRect() const { return RectFor(ParentLocalRect()); }

Vec2 UIRectangle::Size() const {
    Rect r = LocalRect();
    return {r.width, r.height};
}

Vec2 UIRectangle::AnchorReference(const Rect& parent) const {
    return {parent.x + parent.width * Lerp(m_AnchorMin.x, m_AnchorMax.x, m_Pivot.x),
            parent.y + parent.height * Lerp(m_AnchorMin.y, m_AnchorMax.y, m_Pivot.y)};
}

Vec2 UIRectangle::AnchoredPosition() const {
    Vec3 local = Owner().LocalPosition();
    Vec2 ref = AnchorReference(ParentLocalRect());
    return {local.x - ref.x, local.y - ref.y};
}

void UIRectangle::SetAnchoredPosition(Vec2 v) {
    Vec2 ref = AnchorReference(ParentLocalRect());
    Vec3 local = Owner().LocalPosition();
    Owner().SetLocalPosition({ref.x + v.x, ref.y + v.y, local.z});
}

Vec3 UIRectangle::LocalPosition() const { return Owner().LocalPosition(); }
void UIRectangle::SetLocalPosition(Vec3 p) { Owner().SetLocalPosition(p); }

// The old rectangle and anchored position must be taken before change() runs, since both depend on
// the fields it writes. The parent's rectangle is unaffected by the change, so one reading serves
// throughout.
template <class Change>
void UIRectangle::Reshape(bool keepAnchored, Change&& change) {
    Rect parent = ParentLocalRect();
    Rect oldRect = RectFor(parent);
    Vec2 anchored{};
    if (keepAnchored) {
        Vec3 local = Owner().LocalPosition();
        Vec2 ref = AnchorReference(parent);
        anchored = {local.x - ref.x, local.y - ref.y};
    }
    change();
    if (keepAnchored) {
        Vec2 ref = AnchorReference(parent);
        Vec3 local = Owner().LocalPosition();
        Owner().SetLocalPosition({ref.x + anchored.x, ref.y + anchored.y, local.z});
    }
    AfterResize(oldRect);
}

void UIRectangle::SetAnchorMin(Vec2 v) {
    // Writing an equal value returns here, so the shape revision stays put and no listener is
    // called.
    if (v == m_AnchorMin) return;
    Reshape(true, [&] { m_AnchorMin = v; });
}
void UIRectangle::SetAnchorMax(Vec2 v) {
    if (v == m_AnchorMax) return;
    Reshape(true, [&] { m_AnchorMax = v; });
}
void UIRectangle::SetPivot(Vec2 v) {
    if (v == m_Pivot) return;
    Reshape(true, [&] { m_Pivot = v; });
}
void UIRectangle::SetSizeDelta(Vec2 v) {
    if (v == m_SizeDelta) return;
    // The anchored position stays by construction: the anchor reference does not depend on
    // the size delta.
    Reshape(false, [&] { m_SizeDelta = v; });
}

// Solves RectFor for the size delta: with a parent width of 200 and anchors 0 and 1, a size of 150
// needs a delta of -50. The other axis keeps its delta.
void UIRectangle::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Rect parent = ParentLocalRect();
    Vec2 d = m_SizeDelta;
    if (axis == Axis::Horizontal) d.x = size - parent.width * (m_AnchorMax.x - m_AnchorMin.x);
    else d.y = size - parent.height * (m_AnchorMax.y - m_AnchorMin.y);
    SetSizeDelta(d);
}

void UIRectangle::DriveSize(Vec2 size) {
    Rect parent = ParentLocalRect();
    SetSizeDelta({size.x - parent.width * (m_AnchorMax.x - m_AnchorMin.x),
                  size.y - parent.height * (m_AnchorMax.y - m_AnchorMin.y)});
}

// Children keep their anchored positions against this rectangle's new shape: each one's
// local position is re-derived from its old anchored position, and so on down the tree.
void UIRectangle::AfterResize(const Rect& oldRect) {
    Rect newRect = LocalRect();
    // Comes before the early return because anchors can change while the rectangle stays equal,
    // and listeners hear of that too.
    Touch();
    if (newRect == oldRect) return;
    for (SceneObject* child : Owner().Children()) {
        UIRectangle* c = child->GetComponent<UIRectangle>();
        if (!c) continue;
        // The child's rectangle under the old parent shape, needed as the old rectangle when the
        // recursion reaches its own children.
        Rect childOld = c->RectFor(oldRect);
        Vec3 local = child->LocalPosition();
        Vec2 oldRef = c->AnchorReference(oldRect);
        Vec2 newRef = c->AnchorReference(newRect);
        // Shifts the child by the movement of its reference point. If the parent's right edge goes
        // from 50 to 100, a child anchored there at local x 40 moves to 90, still 10 inside the
        // edge.
        child->SetLocalPosition({local.x - oldRef.x + newRef.x, local.y - oldRef.y + newRef.y, local.z});
        c->AfterResize(childOld);
    }
}

void UIRectangle::Touch() {
    // Raised before the listeners run, so one that reads ShapeRevision sees the new number.
    ++m_ShapeRevision;
    SceneObject& o = Owner();
    o.GetScene().TouchPlacement();
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (auto* l = dynamic_cast<RectangleListener*>(o.ComponentAt(i)); l && !o.ComponentAt(i)->IsDestroyed())
            l->OnRectangleChanged();
}

void UIRectangle::OnParentChanged() { Touch(); }

std::array<Vec3, 4> UIRectangle::WorldCorners() const {
    Rect r = LocalRect();
    Vec3 origin = Owner().Position();
    Vec3 scale = Owner().WorldScale();
    auto at = [&](float x, float y) { return Vec3{origin.x + x * scale.x, origin.y + y * scale.y, origin.z}; };
    return {at(r.x, r.y), at(r.x, r.yMax()), at(r.xMax(), r.yMax()), at(r.xMax(), r.y)};
}

WorldBox UIRectangle::WorldBoundsOf(const Rect& r, Vec3 origin, Vec3 scale) {
    // A negative scale swaps the edges, and Contains needs min below max. With origin 300, scale
    // -1 and a rectangle from 0 to 100, the edges come out as 300 and 200 and are stored as 200 to
    // 300.
    float x0 = origin.x + r.x * scale.x, x1 = origin.x + r.xMax() * scale.x;
    float y0 = origin.y + r.y * scale.y, y1 = origin.y + r.yMax() * scale.y;
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

WorldBox UIRectangle::WorldBounds() const { return WorldBoundsOf(LocalRect(), Owner().Position(), Owner().WorldScale()); }

Rect UIRectangle::WorldRect() const {
    WorldBox b = WorldBounds();
    return {b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin};
}

bool UIRectangle::ContainsScreenPoint(Vec2 screenPoint, const Canvas* canvas) const {
    if (!canvas) canvas = RootCanvas();
    // With no canvas given or found, the screen point is taken as a world point unchanged.
    return WorldBounds().Contains(canvas ? canvas->ScreenToWorld(screenPoint) : screenPoint);
}

} // namespace velmor::platform
