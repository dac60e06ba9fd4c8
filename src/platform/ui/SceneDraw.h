#pragma once
// The scene walk that turns what is visible into a draw list: active canvases by sorting
// order, each one's graphics depth-first in hierarchy order, renderers with a sorting
// order interleaved by it. Rebuilds the meshes of graphics marked dirty.
#include "platform/engine/Engine.h"
#include "platform/render/DrawList.h"

namespace velmor::platform {

// A picture of the engine's screen (the profile's screen size).
DrawList BuildSceneDrawList(Engine& engine);

} // namespace velmor::platform
