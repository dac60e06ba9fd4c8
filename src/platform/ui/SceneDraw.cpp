/*
 * Flattens the visible scene into one vertex array plus commands that each name a range of it.
 * Pending UI updates run first, then the layers are taken in the order CollectDrawLayers gives.
 * Canvas graphics have their meshes moved to world space, and to the screen where a camera is
 * used, while renderers append their own vertices. Emit joins neighbouring ranges, so drawing
 * order is kept while the number of commands falls.
 */
#include "platform/ui/SceneDraw.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UITree.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

namespace {

// Appends vertices under one command, merging with the previous command when it draws
// with the same material and texture.
void Emit(DrawList& list, const MaterialPtr& material, const std::shared_ptr<Texture>& texture, size_t first) {
    size_t count = list.vertices.size() - first;
    if (count == 0) return;
    if (!list.commands.empty()) {
        DrawCommand& last = list.commands.back();
        // The ranges must also touch: a command with first vertex 0 and count 6 can take in
        // vertices that start at 6. Only the last command is tried, since joining an earlier one
        // would change what covers what.
        if (last.material == material && last.mainTexture == texture && last.firstVertex + last.vertexCount == first) {
            last.vertexCount += count;
            return;
        }
    }
    list.commands.push_back({material, texture, first, count});
}

std::shared_ptr<Texture> Live(std::shared_ptr<Texture> t) { return t && !t->IsDestroyed() ? t : nullptr; }

} // namespace

DrawList BuildSceneDrawList(Engine& engine) {
    engine.Service<UIUpdates>().Update();
    DrawList list;
    const auto& device = engine.Profile().device;
    list.width = device.screenWidth;
    list.height = device.screenHeight;
    std::vector<PlacedGraphic> graphics;
    for (const DrawLayer& layer : CollectDrawLayers(engine)) {
        if (layer.canvas) {
            Canvas& canvas = *layer.canvas;
            bool camera = canvas.renderMode == Canvas::RenderMode::ScreenSpaceCamera && canvas.worldCamera;
            graphics.clear();
            CollectCanvasGraphics(canvas, graphics);
            for (const PlacedGraphic& p : graphics) {
                const VertexList& mesh = p.graphic->Mesh();
                if (mesh.empty()) continue;
                size_t first = list.vertices.size();
                list.vertices.resize(first + mesh.size());
                UIVertex* out = list.vertices.data() + first;
                for (size_t i = 0; i < mesh.size(); ++i) {
                    UIVertex v = mesh[i];
                    // Mesh positions are relative to the object: x 5 at scale 2 on an object at
                    // 100 lands at 110.
                    Vec2 w{p.position.x + v.position.x * p.scale.x, p.position.y + v.position.y * p.scale.y};
                    if (camera) w = canvas.WorldToScreen(w);
                    v.position = {w.x, w.y, 0};
                    out[i] = v;
                }
                // A destroyed texture is passed on as null, so no command holds one.
                Emit(list, p.graphic->GetMaterial(), Live(p.graphic->MainTexture()), first);
            }
        } else if (layer.renderer) {
            // World space is picture pixels, unless the renderer lies below a canvas that
            // is seen through a camera.
            Canvas* canvas = nullptr;
            // The loop runs on to the top without stopping, so the outermost canvas wins over
            // nested ones.
            for (SceneObject* o = &layer.renderer->Owner(); o; o = o->Parent())
                if (Canvas* c = o->GetComponent<Canvas>()) canvas = c;
            if (canvas && canvas->renderMode == Canvas::RenderMode::ScreenSpaceCamera && canvas->worldCamera) {
                layer.renderer->AppendDraw(list, [canvas](Vec3 p) {
                    Vec2 s = canvas->WorldToScreen({p.x, p.y});
                    return Vec3{s.x, s.y, 0};
                });
            } else {
                layer.renderer->AppendDraw(list);
            }
        }
    }
    return list;
}

} // namespace velmor::platform
