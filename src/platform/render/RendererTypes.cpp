/*
 * Registers the two renderer types with functions that fill a new component from template fields.
 * The shared fields are read first, then those of the type itself.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/assets/ComponentTypes.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleRenderer.h"

namespace velmor::platform {

namespace {

// Fields every renderer reads: "sortingOrder", "shader" (a material made from it) and
// "color" (the material's "_Color", as [r, g, b, a]).
void ReadRenderer(Renderer& r, const FieldReader& f) {
    r.SetSortingOrder(f.Int("sortingOrder", 0));
    // Must come before the colour and texture: setting a shared material discards the instance
    // they are written to.
    if (f.Has("shader")) r.SetSharedMaterial(std::make_shared<Material>(f.String("shader")));
    // Anything but four numbers is ignored, so [1, 0, 0] leaves the colour unset. GetMaterial()
    // gives this renderer its own copy, so the shared material stays unchanged.
    if (const auto* c = f.Raw("color"); c && c->is_array() && c->size() == 4 &&
                                        std::all_of(c->begin(), c->end(), [](const auto& v) { return v.is_number(); }))
        r.GetMaterial()->SetColor("_Color", {(*c)[0].get<float>(), (*c)[1].get<float>(), (*c)[2].get<float>(),
                                             (*c)[3].get<float>()});
    if (auto tex = f.AssetAs<Texture>("texture")) r.GetMaterial()->SetTexture("_MainTex", tex);
}

} // namespace

void RegisterRendererTypes(ComponentTypes& types) {
    types.Register<ParticleRenderer>("ParticleRenderer", [](ParticleRenderer& p, const FieldReader& f) {
        ReadRenderer(p, f);
        // The current value is the fallback, so an absent field keeps the class default.
        p.count = f.Int("count", p.count);
        // Goes through int, so a seed of -1 becomes 4294967295.
        p.seed = static_cast<uint32_t>(f.Int("seed", static_cast<int>(p.seed)));
        p.size = f.Float("size", p.size);
        p.area = f.Vector2("area", p.area);
    }, {"sortingOrder", "shader", "color", "texture", "count", "seed", "size", "area"});
    types.Register<MeshRenderer>("MeshRenderer", [](MeshRenderer& m, const FieldReader& f) {
        ReadRenderer(m, f);
        // Replaces the whole mesh, even when "size" is absent.
        m.mesh = MeshRenderer::Quad(f.Vector2("size", {100, 100}));
    }, {"sortingOrder", "shader", "color", "texture", "size"});
}

} // namespace velmor::platform
