/*
 * Writes the UI as text by walking each root canvas's objects depth first, parents before
 * children. DumpUI runs the pending UI updates before reading anything, then DumpObject appends
 * one line per object to a shared string.
 */
#include "platform/ui/UIDump.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UITree.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

namespace {

void DumpObject(SceneObject& o, const Canvas& canvas, std::string& out) {
    out += o.Path();
    out += o.ActiveInHierarchy() ? " active=true" : " active=false";
    if (auto* r = o.GetComponent<UIRectangle>()) {
        auto c = r->WorldCorners();
        // Corners 0 and 2 are diagonal opposites. A negative scale can swap them, so the minimum
        // gives the origin and the absolute difference the size: x values 300 and 100 print as x
        // 100, width 200.
        Vec2 a = canvas.WorldToScreen({c[0].x, c[0].y}), b = canvas.WorldToScreen({c[2].x, c[2].y});
        out += fmt::format(" rect={},{},{},{}", std::lround(std::min(a.x, b.x)), std::lround(std::min(a.y, b.y)),
                           std::lround(std::fabs(b.x - a.x)), std::lround(std::fabs(b.y - a.y)));
    }
    // An object with several graphics lists each of them on its line.
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(o.ComponentAt(i)); g && !g->IsDestroyed()) {
            out += " ";
            out += g->GraphicKind();
            if (!g->Enabled()) out += "(disabled)";
            std::string details = g->DumpDetails();
            if (!details.empty()) out += " " + details;
        }
    out += "\n";
    for (SceneObject* child : o.Children())
        if (!child->IsDestroyed()) DumpObject(*child, canvas, out);
}

} // namespace

std::string DumpUI(Engine& engine) {
    engine.Service<UIUpdates>().Update();
    std::string out;
    for (const DrawLayer& layer : CollectDrawLayers(engine))
        if (layer.canvas) DumpObject(layer.canvas->Owner(), *layer.canvas, out);
    return out;
}

} // namespace velmor::platform
