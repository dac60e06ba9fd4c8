#pragma once
// Renderers that are not UI graphics (particle effects, meshes): components that draw a
// mesh with their own material instance at a sorting order. The scene walk interleaves them
// with UI canvases by sorting order (a higher order draws later, on top).
//
// Materials: SharedMaterial() is what the renderer was given and may be shared with
// others; GetMaterial() is the renderer's own instance, copied from the shared one on first
// use, so that changing it (stencil values, a swapped shader) touches this renderer only.
#include <functional>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/render/DrawList.h"
#include "platform/render/Material.h"

namespace velmor::platform {

class ComponentTypes;

class Renderer : public Component {
public:
    const char* KindName() const override { return "Renderer"; }

    int SortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int order) { m_SortingOrder = order; }

    MaterialPtr SharedMaterial() const { return m_Instance ? m_Instance : m_Shared; }
    void SetSharedMaterial(MaterialPtr material);
    // The renderer's own material; never null.
    MaterialPtr GetMaterial();
    // Makes `material` the renderer's own instance (null: back to the default).
    void SetMaterial(MaterialPtr material);

    // The triangles to draw (6 vertices per quad) in the object's local space.
    virtual void BuildMesh(VertexList& out) const = 0;
    // "_MainTex" of the material when set, else the renderer's own picture (may be null).
    virtual std::shared_ptr<Texture> MainTexture() const;

    // Appends one command: the mesh placed at the object's world position and scale, then
    // mapped by `toPicture` from world space to picture pixels.
    void AppendDraw(DrawList& list, const std::function<Vec3(Vec3)>& toPicture) const;
    // World space is picture pixels (a screen-overlay canvas of scale 1).
    void AppendDraw(DrawList& list) const;

protected:
    // The shader a renderer of this kind draws with when given no material.
    virtual const char* DefaultShader() const = 0;

private:
    MaterialPtr DefaultMaterial() const;

    int m_SortingOrder = 0;
    MaterialPtr m_Shared;
    MaterialPtr m_Instance;
    mutable MaterialPtr m_Default;
};

// Template component types "ParticleRenderer" and "MeshRenderer" with their fields
// (docs/bundles.md).
void RegisterRendererTypes(ComponentTypes& types);

} // namespace velmor::platform
