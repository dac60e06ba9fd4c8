/*
 * Turns the live scene into what the inspector displays: a nested JSON tree, the details of one
 * object, and a PNG of the screen. The two JSON views use the same walk over the UI objects; the
 * tree gives out the instance ids by which the object view finds its target. Nothing is cached, so
 * a call reads the scene as it stands and belongs on the thread that owns it.
 */
#include "host/devtools/inspector/SceneViews.h"

#include "platform/io/ImageCodec.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/UIDump.h"
#include "platform/ui/UIRectangle.h"

namespace velmor::devtools {

using nlohmann::json;

namespace {
json Pair(platform::Vec2 v) { return json::array({v.x, v.y}); }

// The casts test what the component really is, so one that is neither a rectangle nor a graphic
// starts with an empty object. Describers run last, in list order, and can add to or overwrite the
// built-in fields.
json Fields(platform::Component& c, const std::vector<ComponentDescriber>& describers) {
    json fields = json::object();
    if (auto* r = dynamic_cast<platform::UIRectangle*>(&c)) {
        fields["anchorMin"] = Pair(r->AnchorMin());
        fields["anchorMax"] = Pair(r->AnchorMax());
        fields["pivot"] = Pair(r->Pivot());
        fields["sizeDelta"] = Pair(r->SizeDelta());
        fields["anchoredPosition"] = Pair(r->AnchoredPosition());
        fields["size"] = Pair(r->Size());
    }
    if (auto* g = dynamic_cast<platform::Graphic*>(&c)) {
        fields["graphic"] = g->GraphicKind();
        if (auto details = g->DumpDetails(); !details.empty()) fields["details"] = details;
    }
    for (const auto& describe : describers) describe(c, fields);
    return fields;
}
} // namespace

json UITreeJson(platform::Engine& engine) {
    json roots = json::array();
    // Holds pointers into the JSON being built, one for each ancestor of the object being visited.
    // It relies on the walk giving parents before children, with the depth growing by at most one
    // step.
    std::vector<json*> open; // the node at each depth
    platform::ForEachUIObject(engine, [&](platform::SceneObject& o, const platform::Canvas& canvas, int depth) {
        json node = {{"id", o.InstanceId()}, {"name", o.Name()}, {"facts", platform::DescribeUIObject(o, canvas)},
                     {"children", json::array()}};
        // Cutting back to the ancestors also drops pointers that the push below could invalidate.
        // For A at depth 0 with children B and C, reaching C leaves only A here; pushing C may
        // move B in memory, but nothing points at B any more.
        open.resize(size_t(depth));
        json& siblings = depth == 0 ? roots : (*open.back())["children"];
        siblings.push_back(std::move(node));
        open.push_back(&siblings.back());
    });
    return roots;
}

json UIObjectJson(platform::Engine& engine, int64_t id, const std::vector<ComponentDescriber>& describers) {
    json found = nullptr;
    platform::ForEachUIObject(engine, [&](platform::SceneObject& o, const platform::Canvas& canvas, int) {
        // The walk is not stopped early; once the object is found, later visits return at once.
        // With no match `found` stays null, which is the caller's sign that the id is unknown.
        if (o.InstanceId() != id || !found.is_null()) return;
        json components = json::array();
        for (size_t i = 0; i < o.ComponentCount(); ++i) {
            platform::Component* c = o.ComponentAt(i);
            // A slot may be empty or hold a component already destroyed; both are left out of the
            // list.
            if (!c || c->IsDestroyed()) continue;
            components.push_back({{"type", c->KindName()}, {"enabled", c->Enabled()}, {"fields", Fields(*c, describers)}});
        }
        found = {{"id", id}, {"name", o.Name()}, {"path", o.Path()}, {"facts", platform::DescribeUIObject(o, canvas)},
                 {"components", std::move(components)}};
    });
    return found;
}

std::string ScreenPng(platform::Engine& engine) {
    const auto png = platform::EncodePng(platform::RenderScene(engine));
    // Built from the byte range, not from a C string, so zero bytes inside the PNG are kept.
    return std::string(png.begin(), png.end());
}

} // namespace velmor::devtools
