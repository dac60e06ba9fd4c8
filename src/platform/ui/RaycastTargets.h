#pragma once
// The pointer targets of the UI, kept ready for hit tests (engine.Service<RaycastTargets>()).
// For every root canvas it holds the graphics of its tree front-most first, each with its
// rectangle in world space and the hit filters on its object and its ancestors.
//
// Nothing is walked to find out whether the lists still hold: the scene's hierarchy counter
// (objects created, destroyed, re-parented, re-ordered, activated or deactivated; components
// added, removed, enabled or disabled) rebuilds them, its placement counter (positions,
// scales, rectangle shapes) re-places the boxes, and a canvas whose sorting order differs
// from the one recorded re-sorts the canvases. The raycast flag, the filters' enabled flags
// and the canvases' cameras are read at each test. A test over an unchanged scene allocates
// nothing and visits only the boxes in front of the one hit.
#include <cstdint>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/Raycast.h"
#include "platform/ui/UIRectangle.h"

namespace velmor::platform {

class Component;
class RaycastFilter;
class UIUpdates;

class RaycastTargets {
public:
    explicit RaycastTargets(Engine& engine);
    RaycastTargets(const RaycastTargets&) = delete;
    RaycastTargets& operator=(const RaycastTargets&) = delete;

    // The front-most graphic under the point that has the raycast flag, whose shape holds
    // the point, and that every enabled hit filter on its object and its ancestors accepts;
    // a hit with no graphic when there is none.
    GraphicHit FirstHit(Vec2 screenPoint);
    // Every graphic with the raycast flag under the point, front-most first (no filters).
    void AllHits(Vec2 screenPoint, std::vector<GraphicHit>& out);

    // How many times the lists were rebuilt and the boxes re-placed (for tests).
    uint64_t Rebuilds() const { return m_Rebuilds; }
    uint64_t Replacements() const { return m_Replacements; }

private:
    struct Filter {
        Component* component;
        RaycastFilter* filter;
    };
    // An active object of a canvas tree, in depth-first order (parents before children).
    struct Node {
        SceneObject* object;
        UIRectangle* rect;    // nullptr: none (its children lay out in an empty rectangle)
        int32_t parent;       // index of the parent node; -1 for a canvas's root
        Vec3 position, scale; // world placement, refreshed with the boxes
        Rect local;           // the rectangle in the object's space (empty without one)
    };
    struct Target {
        WorldBox box;
        Graphic* graphic;
        uint32_t node;
        uint32_t filtersBegin, filtersEnd; // in m_Filters: the object's, then each ancestor's
    };
    struct Layer {
        Canvas* canvas;
        int sortingOrder;    // as recorded; a change re-sorts the layers
        uint32_t begin, end; // its targets in m_Targets, front-most first
    };

    // Brings the canvases up to date and the lists in line with the scene.
    void Validate();
    void Rebuild();
    void Place();
    void SortLayers();
    void Collect(SceneObject& object, int32_t parent, uint32_t filtersBegin, uint32_t filtersEnd);
    void AddFilters(SceneObject& object);
    // Walks the targets under the point front-most first, until `visit` returns true. False
    // when the scene changed meanwhile (a filter or a shape test that changes it): the lists
    // no longer hold and the caller starts over.
    template <class Visit>
    bool Walk(Vec2 screenPoint, Visit&& visit);
    bool Accepted(uint32_t target, Vec2 screenPoint, const Canvas* canvas);

    Engine& m_Engine;
    UIUpdates& m_Updates;
    uint64_t m_HierarchySeen = 0;
    uint64_t m_PlacementSeen = 0;
    std::vector<Layer> m_Layers;   // in hierarchy order
    std::vector<uint32_t> m_Order; // indices into m_Layers, front-most first
    std::vector<Node> m_Nodes;
    std::vector<Target> m_Targets;
    std::vector<Filter> m_Filters;
    std::vector<Target> m_Scratch; // one canvas's targets in drawing order, while building
    uint64_t m_Rebuilds = 0;
    uint64_t m_Replacements = 0;
};

} // namespace velmor::platform
