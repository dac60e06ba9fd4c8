#pragma once
// The layout rectangle of a UI object, and the object's transform on a canvas.
//
// The anchors are fractions of the parent's rectangle; the pivot is the point of this
// rectangle (a fraction of its size) that sits at the object's local position; the size
// delta is what the rectangle adds to the span between its anchors. The anchored position
// is the pivot's offset from the anchor reference point (the parent's point at the anchors,
// interpolated by the pivot). The anchored position and the object's local position are one
// value seen two ways: writing either moves the object, and reading either after any write
// gives the same placement.
//
// When a rectangle changes size (its size delta, anchors or pivot, or its parent's size), its
// children keep their anchored positions: their local positions follow, recursively. Writing
// an anchor or the pivot keeps the rectangle's own anchored position too.
//
// World space on a canvas is screen pixels (origin bottom-left, y up): the canvas places its
// root so, and SceneObject::Position() of any UI object is its pivot on the screen.
#include <array>
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace velmor::platform {

class Canvas;

// A box in world space by its edges. Edges count as inside on both sides, so a point on a
// border shared by two boxes lands in both.
struct WorldBox {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool Contains(Vec2 p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
};

class UIRectangle : public Component {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    const char* KindName() const override { return "UIRectangle"; }

    Vec2 AnchorMin() const { return m_AnchorMin; }
    Vec2 AnchorMax() const { return m_AnchorMax; }
    Vec2 Pivot() const { return m_Pivot; }
    Vec2 SizeDelta() const { return m_SizeDelta; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetPivot(Vec2 v);
    void SetSizeDelta(Vec2 v);

    // The pivot's offset from the anchor reference point; reads the object's local position.
    Vec2 AnchoredPosition() const;
    void SetAnchoredPosition(Vec2 v);
    // The object's local position (the same value, relative to the parent's pivot).
    Vec3 LocalPosition() const;
    void SetLocalPosition(Vec3 p);

    // The rectangle in the object's local space, relative to its pivot.
    Rect LocalRect() const;
    // The same, inside a parent whose local rectangle is `parentLocal` (walks that know the
    // parent's rectangle spare the lookup up the tree).
    Rect LocalRectIn(const Rect& parentLocal) const { return RectFor(parentLocal); }
    Vec2 Size() const;
    // Sets the size along one axis by changing the size delta only; the anchors stay.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The four corners in world space: bottom-left, top-left, top-right, bottom-right.
    std::array<Vec3, 4> WorldCorners() const;
    // The corners' bounding box in world (screen) space.
    Rect WorldRect() const;
    WorldBox WorldBounds() const;
    // The world box of a local rectangle placed at a world position and scale.
    static WorldBox WorldBoundsOf(const Rect& local, Vec3 origin, Vec3 scale);

    // Whether a screen point lies inside, as seen by the canvas (its camera, if it has one;
    // nullptr: the canvas this rectangle is on).
    bool ContainsScreenPoint(Vec2 screenPoint, const Canvas* canvas = nullptr) const;

    // The parent's UI rectangle, or nullptr.
    UIRectangle* ParentRectangle() const;
    // The canvas at the root of this UI tree (the nearest one up the hierarchy), or nullptr.
    Canvas* RootCanvas() const;

    // Grows whenever the rectangle's size or shape may have changed; graphics rebuild their
    // meshes when it moves on.
    uint64_t ShapeRevision() const { return m_ShapeRevision; }

    // Used by the canvas, which sizes its own rectangle from the screen: sets the rectangle
    // as seen from outside (its anchors collapse on the pivot) and re-places the children.
    void DriveSize(Vec2 size);

protected:
    void OnParentChanged() override;

private:
    // The anchor reference point for a parent rectangle (in the parent's local space).
    Vec2 AnchorReference(const Rect& parentRect) const;
    Rect ParentLocalRect() const;
    Rect RectFor(const Rect& parentRect) const;
    // Applies a change to this rectangle: keeps its anchored position when asked, then
    // re-places the children for the new size.
    template <class Change>
    void Reshape(bool keepAnchored, Change&& change);
    void AfterResize(const Rect& oldRect);
    void Touch();

    Vec2 m_AnchorMin{0.5f, 0.5f};
    Vec2 m_AnchorMax{0.5f, 0.5f};
    Vec2 m_Pivot{0.5f, 0.5f};
    Vec2 m_SizeDelta{100.0f, 100.0f};
    uint64_t m_ShapeRevision = 1;
};

// A component that wants to hear when its object's rectangle changes shape (graphics).
class RectangleListener {
public:
    virtual ~RectangleListener() = default;
    virtual void OnRectangleChanged() = 0;
};

} // namespace velmor::platform
