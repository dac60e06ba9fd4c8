/*
 * Answers which graphics lie under a screen point, using lists kept between calls. A hit test goes
 * through Walk, which first has Validate refresh whatever the scene's counters show to be out of
 * date, then tries the boxes layer by layer and hands each match to the caller's visitor. Layers,
 * targets, nodes and filters refer to one another by index, so they are rebuilt together and an
 * index holds only until the next rebuild. Shape tests and filters may change the scene, so a walk
 * can be abandoned and begun again.
 */
#include "platform/ui/RaycastTargets.h"

#include <algorithm>
#include <numeric>

#include "platform/ui/EventHandlers.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

namespace {

// Root canvases in hierarchy order, as the drawing walk meets them.
void FindCanvases(SceneObject& o, std::vector<Canvas*>& out) {
    // An inactive object ends the descent, so a canvas below it is not found even if its own
    // component is enabled.
    if (!o.ActiveInHierarchy() || o.IsDestroyed()) return;
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (auto* c = dynamic_cast<Canvas*>(o.ComponentAt(i)); c && c->IsActiveAndEnabled() && c->IsRootCanvas())
            out.push_back(c);
    for (SceneObject* child : o.Children()) FindCanvases(*child, out);
}

} // namespace

RaycastTargets::RaycastTargets(Engine& engine) : m_Engine(engine), m_Updates(engine.Service<UIUpdates>()) {}

void RaycastTargets::Validate() {
    m_Updates.Update(); // canvases follow the screen first: that may move them
    const Scene& scene = m_Engine.GetScene();
    bool place = scene.PlacementRevision() != m_PlacementSeen;
    if (scene.HierarchyRevision() != m_HierarchySeen) {
        Rebuild();
        m_HierarchySeen = scene.HierarchyRevision();
        // Rebuilt targets start with empty boxes, so they need placing even when the placement
        // counter has not moved.
        place = true;
    } else {
        for (const Layer& l : m_Layers)
            if (l.canvas->sortingOrder != l.sortingOrder) {
                // One sort records the order of every layer again, so the first difference found
                // is enough.
                SortLayers();
                break;
            }
    }
    if (place) {
        Place();
        m_PlacementSeen = scene.PlacementRevision();
    }
}

void RaycastTargets::Rebuild() {
    ++m_Rebuilds;
    m_Layers.clear();
    m_Nodes.clear();
    m_Targets.clear();
    m_Filters.clear();
    std::vector<Canvas*> canvases;
    for (SceneObject* root : m_Engine.GetScene().Roots()) FindCanvases(*root, canvases);
    for (Canvas* canvas : canvases) {
        // The filters above the canvas's object count for every graphic below it.
        const auto above = static_cast<uint32_t>(m_Filters.size());
        for (SceneObject* o = canvas->Owner().Parent(); o; o = o->Parent()) AddFilters(*o);
        m_Scratch.clear();
        Collect(canvas->Owner(), -1, above, static_cast<uint32_t>(m_Filters.size()));
        const auto begin = static_cast<uint32_t>(m_Targets.size());
        // Collect appends in drawing order, parents before children, where the last drawn lies in
        // front. Copying the scratch list backwards gives the front-most first order that Walk
        // relies on to stop early.
        m_Targets.insert(m_Targets.end(), m_Scratch.rbegin(), m_Scratch.rend()); // front-most first
        m_Layers.push_back({canvas, canvas->sortingOrder, begin, static_cast<uint32_t>(m_Targets.size())});
    }
    SortLayers();
}

// Disabled filters are stored too, because Accepted reads the enabled flag at each test.
void RaycastTargets::AddFilters(SceneObject& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        Component* c = o.ComponentAt(i);
        if (auto* f = dynamic_cast<RaycastFilter*>(c); f && !c->IsDestroyed()) m_Filters.push_back({c, f});
    }
}

// Appends the object and its active descendants to the node list and their graphics to m_Scratch.
// The filter range passed in is the parent's chain; an object without filters shares it instead of
// storing its own.
void RaycastTargets::Collect(SceneObject& o, int32_t parent, uint32_t filtersBegin, uint32_t filtersEnd) {
    // The object's own filters, then its parent's chain: a copy only where a filter sits.
    const auto own = static_cast<uint32_t>(m_Filters.size());
    AddFilters(o);
    if (m_Filters.size() != own) {
        // Each chain must be one contiguous range. With an inherited range of 0..2 and five
        // filters stored, one own filter goes to index 5, the copies go to 6 and 7, and the new
        // range is 5..8.
        for (uint32_t i = filtersBegin; i < filtersEnd; ++i) {
            Filter f = m_Filters[i];
            m_Filters.push_back(f);
        }
        filtersBegin = own;
        filtersEnd = static_cast<uint32_t>(m_Filters.size());
    }
    const auto node = static_cast<uint32_t>(m_Nodes.size());
    m_Nodes.push_back({&o, o.GetComponent<UIRectangle>(), parent, {}, {}, {}});
    // A disabled graphic is left out but its children are still collected. The box stays empty
    // here until Place fills it.
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(o.ComponentAt(i)); g && g->IsActiveAndEnabled() && g->Rectangle())
            m_Scratch.push_back({{}, g, node, filtersBegin, filtersEnd});
    for (SceneObject* child : o.Children())
        if (child->ActiveInHierarchy() && !child->IsDestroyed())
            Collect(*child, static_cast<int32_t>(node), filtersBegin, filtersEnd);
}

// World placement and rectangles down the trees in one pass (parents come before their
// children), composed as SceneObject::Position and UIRectangle::LocalRect compose them.
void RaycastTargets::Place() {
    ++m_Replacements;
    for (Node& n : m_Nodes) {
        // A canvas's root has no parent node, so it asks the scene for its world placement;
        // everything below builds on that result.
        if (n.parent < 0) {
            n.position = n.object->Position();
            n.scale = n.object->WorldScale();
            n.local = n.rect ? n.rect->LocalRect() : Rect{};
            continue;
        }
        const Node& p = m_Nodes[static_cast<size_t>(n.parent)];
        // A parent at x 100 with scale 2 puts a child at local x 10 at world x 120.
        n.position = p.position + Scale(p.scale, n.object->LocalPosition());
        n.scale = Scale(p.scale, n.object->LocalScale());
        n.local = n.rect ? n.rect->LocalRectIn(p.local) : Rect{};
    }
    for (Target& t : m_Targets) {
        const Node& n = m_Nodes[t.node];
        t.box = UIRectangle::WorldBoundsOf(n.local, n.position, n.scale);
    }
}

void RaycastTargets::SortLayers() {
    m_Order.resize(m_Layers.size());
    std::iota(m_Order.begin(), m_Order.end(), 0u);
    // The orders are recorded before sorting because the comparison reads the recorded values, and
    // Validate compares against them later.
    for (Layer& l : m_Layers) l.sortingOrder = l.canvas->sortingOrder;
    // Drawn by sorting order, equal orders in hierarchy order; hit in the reverse.
    std::stable_sort(m_Order.begin(), m_Order.end(),
                     [&](uint32_t a, uint32_t b) { return m_Layers[a].sortingOrder < m_Layers[b].sortingOrder; });
    // Reversing the whole list also turns equal orders round: layers with orders 0, 5, 0 sort to
    // 0, 2, 1 and end as 1, 2, 0, so the later of two equal canvases is hit first.
    std::reverse(m_Order.begin(), m_Order.end());
}

template <class Visit>
bool RaycastTargets::Walk(Vec2 screenPoint, Visit&& visit) {
    Validate();
    const Scene& scene = m_Engine.GetScene();
    // Read after Validate, since bringing the canvases up to date may itself move the counter.
    const uint64_t revision = scene.HierarchyRevision();
    for (uint32_t layer : m_Order) {
        Canvas* canvas = m_Layers[layer].canvas;
        const Vec2 world = canvas->ScreenToWorld(screenPoint);
        for (uint32_t i = m_Layers[layer].begin, end = m_Layers[layer].end; i < end; ++i) {
            // The cheap box test comes first, so shape tests run only for graphics whose box holds
            // the point.
            if (!m_Targets[i].box.Contains(world)) continue;
            Graphic* g = m_Targets[i].graphic;
            if (!g->raycastTarget) continue;
            const bool onShape = g->HitsShape(screenPoint, *canvas);
            // Code called from here that changes the scene leaves the lists stale: start over.
            if (scene.HierarchyRevision() != revision) return false;
            if (onShape && visit(i, canvas)) return true;
            if (scene.HierarchyRevision() != revision) return false;
        }
    }
    return true;
}

// Tries at most four walks, so a filter or shape test that changes the scene every time cannot
// loop forever; after that it reports no hit.
GraphicHit RaycastTargets::FirstHit(Vec2 screenPoint) {
    GraphicHit hit;
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool found = false;
        bool calm = Walk(screenPoint, [&](uint32_t i, Canvas* canvas) {
            if (!Accepted(i, screenPoint, canvas)) return false;
            hit = {m_Targets[i].graphic, canvas, screenPoint};
            return found = true;
        });
        if (calm) return found ? hit : GraphicHit{};
    }
    return {};
}

// A false result means either that a filter refused the point or that the scene changed; Walk
// tells the two apart by checking the revision after the visitor returns.
bool RaycastTargets::Accepted(uint32_t target, Vec2 screenPoint, const Canvas* canvas) {
    const uint64_t revision = m_Engine.GetScene().HierarchyRevision();
    for (uint32_t i = m_Targets[target].filtersBegin, end = m_Targets[target].filtersEnd; i < end; ++i) {
        const Filter f = m_Filters[i];
        if (f.component->IsDestroyed() || !f.component->Enabled()) continue;
        if (!f.filter->IsRaycastLocationValid(screenPoint, canvas)) return false;
        if (m_Engine.GetScene().HierarchyRevision() != revision) return false; // Walk starts over
    }
    return true;
}

void RaycastTargets::AllHits(Vec2 screenPoint, std::vector<GraphicHit>& out) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Clearing on each attempt drops the hits of an abandoned walk, which would otherwise
        // appear twice. The visitor returns false so that the walk goes on to the end.
        out.clear();
        bool calm = Walk(screenPoint, [&](uint32_t i, Canvas* canvas) {
            out.push_back({m_Targets[i].graphic, canvas, screenPoint});
            return false;
        });
        if (calm) return;
    }
    out.clear();
}

} // namespace velmor::platform
