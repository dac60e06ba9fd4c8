#pragma once
// One vertex of a UI or renderer mesh. Quads are 6 vertices (two triangles); positions are
// in screen pixels of the picture being drawn (origin bottom-left, y up) once a mesh is
// placed; before that, in the owning object's local space.
#include <vector>

#include "platform/engine/Vector.h"

namespace velmor::platform {

struct UIVertex {
    Vec3 position{};
    Color color{};
    Vec2 uv0{}; // main texture coordinates
    Vec2 uv1{}; // second set (an atlas region, an effect parameter)
};

using VertexList = std::vector<UIVertex>;

} // namespace velmor::platform
