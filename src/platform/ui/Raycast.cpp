/*
 * Returns by value the hits that the engine's shared RaycastTargets service collects for one
 * point.
 */
#include "platform/ui/Raycast.h"

#include "platform/ui/RaycastTargets.h"

namespace velmor::platform {

std::vector<GraphicHit> RaycastGraphics(Engine& engine, Vec2 screenPoint) {
    std::vector<GraphicHit> hits;
    engine.Service<RaycastTargets>().AllHits(screenPoint, hits);
    return hits;
}

} // namespace velmor::platform
