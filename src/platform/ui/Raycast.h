#pragma once
// Which graphics lie under a screen point: raycast targets on active canvases, front-most
// first (canvases by sorting order, then reverse drawing order), each tested through its
// canvas's camera; no hit filters (RaycastTargets::FirstHit, which the event system uses,
// applies them and stops at the first graphic they accept).
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Vector.h"

namespace velmor::platform {

class Graphic;
class Canvas;

struct GraphicHit {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    Vec2 screenPosition{};
};

std::vector<GraphicHit> RaycastGraphics(Engine& engine, Vec2 screenPoint);

} // namespace velmor::platform
