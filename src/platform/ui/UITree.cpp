/*
 * Flattens the scene into draw lists in two steps. CollectDrawLayers walks the scene from its
 * roots and sorts the root canvases and renderers it finds; CollectCanvasGraphics takes one canvas
 * and carries position and scale down its tree, so each graphic comes out with its placement. Both
 * walks put an object before its children and leave out inactive child branches whole.
 */
#include "platform/ui/UITree.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/render/Renderer.h"

namespace velmor::platform {

namespace {

void CollectLayers(SceneObject& o, std::vector<DrawLayer>& out) {
    if (!o.ActiveInHierarchy() || o.IsDestroyed()) return;
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        Component* c = o.ComponentAt(i);
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* canvas = dynamic_cast<Canvas*>(c)) {
            // A nested canvas adds no layer; CollectGraphics does not stop at it, so its graphics
            // come out with the outer canvas.
            if (canvas->IsRootCanvas()) out.push_back({canvas->sortingOrder, canvas, nullptr});
        } else if (auto* r = dynamic_cast<Renderer*>(c)) {
            out.push_back({r->SortingOrder(), nullptr, r});
        }
    }
    for (SceneObject* child : o.Children()) CollectLayers(*child, out);
}

void CollectGraphics(SceneObject& o, Vec3 position, Vec3 scale, std::vector<PlacedGraphic>& out) {
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(o.ComponentAt(i)); g && g->IsActiveAndEnabled())
            out.push_back({g, position, scale});
    for (SceneObject* child : o.Children()) {
        if (!child->ActiveInHierarchy() || child->IsDestroyed()) continue;
        // With a parent at x 100 and scale 2, a child at local x 10 lands at 120.
        Vec3 p = position + Scale(scale, child->LocalPosition());
        CollectGraphics(*child, p, Scale(scale, child->LocalScale()), out);
    }
}

} // namespace

std::vector<DrawLayer> CollectDrawLayers(Engine& engine) {
    std::vector<DrawLayer> out;
    for (SceneObject* root : engine.GetScene().Roots()) CollectLayers(*root, out);
    std::stable_sort(out.begin(), out.end(),
                     [](const DrawLayer& a, const DrawLayer& b) { return a.sortingOrder < b.sortingOrder; });
    return out;
}

void CollectCanvasGraphics(Canvas& canvas, std::vector<PlacedGraphic>& out) {
    SceneObject& o = canvas.Owner();
    CollectGraphics(o, o.Position(), o.WorldScale(), out);
}

} // namespace velmor::platform
