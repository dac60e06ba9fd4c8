#pragma once
// UIPolygon: an invisible UI graphic (its mesh is always empty) whose pointer hits follow
// the 2D polygon shape on its object: a point counts only when the event camera turns it
// (at depth 0) into a world point inside the polygon. Without an event camera (a canvas
// without one) or without a polygon, nothing hits.
//
// PolygonShape2D: a closed polygon in its object's local plane (x, y), tested in world space
// through the object's position and scale.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Image.h"

namespace velmor {

class PolygonShape2D : public platform::Component {
public:
    const char* KindName() const override { return "PolygonShape2D"; }
    std::vector<platform::Vec2> points;
    // Whether a world point lies inside (even-odd rule; fewer than 3 points: never).
    bool OverlapPoint(platform::Vec2 world) const;
};

class UIPolygon : public platform::UIImage, public platform::RaycastFilter {
public:
    const char* KindName() const override { return "UIPolygon"; }
    bool IsRaycastLocationValid(platform::Vec2 screenPoint, const platform::Canvas* eventCanvas) override;

protected:
    void PopulateMesh(platform::VertexList& out, const platform::Rect& rect) override;

private:
    platform::Ref<PolygonShape2D> polygon;
    bool m_Looked = false;
};

} // namespace velmor
