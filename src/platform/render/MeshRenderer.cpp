/*
 * Builds a quad centred on the origin as two triangles wound the same way; {100, 100} spans -50 to
 * 50.
 */
#include "platform/render/MeshRenderer.h"

namespace velmor::platform {

VertexList MeshRenderer::Quad(Vec2 size, Color color) {
    const float x = size.x / 2, y = size.y / 2;
    auto v = [&](float px, float py, float u, float w) { return UIVertex{{px, py, 0}, color, {u, w}, {}}; };
    return {v(-x, -y, 0, 0), v(-x, y, 0, 1), v(x, y, 1, 1), v(x, y, 1, 1), v(x, -y, 1, 0), v(-x, -y, 0, 0)};
}

} // namespace velmor::platform
