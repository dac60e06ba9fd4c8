#pragma once
// What one picture draws, in order: the hand-over from the scene walk (UI canvases,
// renderers) to the renderer. Commands are drawn in list order; consecutive commands with
// the same material and texture may be merged by the renderer.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/Vertex.h"

namespace velmor::platform {

struct DrawCommand {
    MaterialPtr material;                // never null: the walk supplies the default one
    std::shared_ptr<Texture> mainTexture; // "_MainTex"; nullptr draws white
    size_t firstVertex = 0;              // into DrawList::vertices, 6 per quad
    size_t vertexCount = 0;
};

struct DrawList {
    int width = 0, height = 0; // picture size in pixels
    Color clearColor = Color::Clear();
    VertexList vertices;       // positions in picture pixels, origin bottom-left
    std::vector<DrawCommand> commands;
};

} // namespace velmor::platform
