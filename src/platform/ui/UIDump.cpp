/*
 * Writes the UI tree as text, one line per object. DumpUI supplies the line format,
 * ForEachUIObject the walk, and DescribeUIObject the part after the path, so another walker can
 * reuse either half.
 */
#include "platform/ui/UIDump.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UITree.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

std::string DescribeUIObject(SceneObject& o, const Canvas& canvas) {
    std::string out = o.ActiveInHierarchy() ? "active=true" : "active=false";
    if (auto* r = o.GetComponent<UIRectangle>()) {
        auto c = r->WorldCorners();
        // Opposite corners are enough for the box; min and fabs keep it upright if a negative
        // scale swaps them. Position and size are rounded separately: edges at 10.4 and 20.6 print
        // x=10 and width 10, though the right edge alone would round to 21.
        Vec2 a = canvas.WorldToScreen({c[0].x, c[0].y}), b = canvas.WorldToScreen({c[2].x, c[2].y});
        out += fmt::format(" rect={},{},{},{}", std::lround(std::min(a.x, b.x)), std::lround(std::min(a.y, b.y)),
                           std::lround(std::fabs(b.x - a.x)), std::lround(std::fabs(b.y - a.y)));
    }
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(o.ComponentAt(i)); g && !g->IsDestroyed()) {
            out += " ";
            out += g->GraphicKind();
            if (!g->Enabled()) out += "(disabled)";
            std::string details = g->DumpDetails();
            if (!details.empty()) out += " " + details;
        }
    return out;
}

namespace {
void Visit(SceneObject& o, const Canvas& canvas, int depth, const std::function<void(SceneObject&, const Canvas&, int)>& visit) {
    // Parents come before their children, and inactive objects are visited too; only destroyed
    // children are left out, with their subtrees.
    visit(o, canvas, depth);
    for (SceneObject* child : o.Children())
        if (!child->IsDestroyed()) Visit(*child, canvas, depth + 1, visit);
}
} // namespace

void ForEachUIObject(Engine& engine, const std::function<void(SceneObject&, const Canvas&, int depth)>& visit) {
    engine.Service<UIUpdates>().Update();
    // Layers that hold a renderer have no canvas and are passed over.
    for (const DrawLayer& layer : CollectDrawLayers(engine))
        if (layer.canvas) Visit(layer.canvas->Owner(), *layer.canvas, 0, visit);
}

std::string DumpUI(Engine& engine) {
    std::string out;
    ForEachUIObject(engine, [&](SceneObject& o, const Canvas& canvas, int) {
        out += o.Path();
        out += " ";
        out += DescribeUIObject(o, canvas);
        out += "\n";
    });
    return out;
}

} // namespace velmor::platform
