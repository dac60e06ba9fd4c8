/*
 * Tests a pointer position against a polygon: screen point to world through the canvas camera,
 * then to the shape's local space, then an edge-crossing count.
 */
#include "host/ui/UIPolygon.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Camera.h"
#include "platform/ui/Canvas.h"

namespace velmor {

using platform::Vec2;

bool PolygonShape2D::OverlapPoint(Vec2 world) const {
    if (points.size() < 3) return false;
    platform::Vec3 at = Owner().Position(), scale = Owner().WorldScale();
    if (scale.x == 0 || scale.y == 0) return false;
    Vec2 p{(world.x - at.x) / scale.x, (world.y - at.y) / scale.y};
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        Vec2 a = points[i], b = points[j];
        // The first test fails for a horizontal edge, so the division never has b.y - a.y equal to
        // zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

void UIPolygon::PopulateMesh(platform::VertexList&, const platform::Rect&) {} // draws nothing

bool UIPolygon::IsRaycastLocationValid(Vec2 screenPoint, const platform::Canvas* eventCanvas) {
    if (!m_Looked) {
        // Looked up on the first query and kept, even if nothing was found; a shape added later is
        // not noticed.
        polygon = Owner().GetComponent<PolygonShape2D>();
        m_Looked = true;
    }
    const platform::Camera* camera = eventCanvas ? eventCanvas->worldCamera.Get() : nullptr;
    PolygonShape2D* shape = polygon.Get();
    if (!camera || !shape) return false;
    return shape->OverlapPoint(camera->ScreenToWorld(screenPoint));
}

} // namespace velmor
