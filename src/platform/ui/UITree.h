#pragma once
// The walk shared by pictures, hit tests and the UI dump: what is drawn, in drawing order.
// Root canvases and renderers (particles, meshes) are ordered by sorting order (a stable sort, so equal
// orders keep hierarchy order); inside a canvas, graphics come depth-first in hierarchy
// order. Only active objects and enabled components take part.
#include <functional>
#include <vector>

#include "platform/engine/Engine.h"

namespace velmor::platform {

class Canvas;
class Graphic;
class Renderer;

struct DrawLayer {
    int sortingOrder = 0;
    Canvas* canvas = nullptr;           // either a canvas ...
    Renderer* renderer = nullptr; // ... or a renderer (platform/render/Renderer.h)
};

// Every layer of the scene in drawing order (back to front).
std::vector<DrawLayer> CollectDrawLayers(Engine& engine);

// The graphics of a canvas's tree in drawing order, with each one's world placement
// (its object's world position and scale).
struct PlacedGraphic {
    Graphic* graphic;
    Vec3 position;
    Vec3 scale;
};
void CollectCanvasGraphics(Canvas& canvas, std::vector<PlacedGraphic>& out);

} // namespace velmor::platform
