#include "platform/ui/Raycast.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UITree.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

std::vector<GraphicHit> RaycastGraphics(Engine& engine, Vec2 screenPoint) {
    engine.Service<UIUpdates>().Update();
    std::vector<GraphicHit> hits;
    std::vector<PlacedGraphic> graphics;
    auto layers = CollectDrawLayers(engine);
    // Front to back: the last layer drawn first, and inside it the last graphic first.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!it->canvas) continue;
        graphics.clear();
        CollectCanvasGraphics(*it->canvas, graphics);
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g)
            if (g->graphic->raycastTarget && g->graphic->HitTest(screenPoint, *it->canvas))
                hits.push_back({g->graphic, it->canvas, screenPoint});
    }
    return hits;
}

} // namespace velmor::platform
