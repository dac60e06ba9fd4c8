#pragma once
// A renderer outside the UI graphics (particles, meshes) that the scene walk interleaves with
// the canvases by sorting order: every canvas and renderer is drawn in ascending order, and on
// equal orders canvases and renderers keep hierarchy order. A renderer has its own material
// instance and appends its mesh in world space; the walk turns world into picture pixels
// (with its canvas's camera when it lies below one, else one unit per pixel).
#include "platform/engine/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Vertex.h"

namespace velmor::platform {

class SortedRenderer : public Component {
public:
    const char* KindName() const override { return "Renderer"; }

    int sortingOrder = 0;

    // The renderer's own material (a copy made on first use of the shared one, so changes
    // reach this renderer only).
    MaterialPtr GetMaterial() {
        if (!m_OwnMaterial) m_OwnMaterial = Material::CopyOf(*GetSharedMaterial());
        return m_OwnMaterial;
    }
    void SetMaterial(MaterialPtr m) { m_OwnMaterial = std::move(m); }
    MaterialPtr GetSharedMaterial() const {
        if (m_OwnMaterial) return m_OwnMaterial;
        if (!m_Shared) m_Shared = std::make_shared<Material>(Material::kDefaultUIShader);
        return m_Shared;
    }
    void SetSharedMaterial(MaterialPtr m) { m_Shared = std::move(m); m_OwnMaterial.reset(); }

    // Appends what to draw this picture, in world space, 6 vertices per quad.
    virtual void AppendWorldMesh(VertexList& out) = 0;

private:
    MaterialPtr m_OwnMaterial;
    mutable MaterialPtr m_Shared;
};

} // namespace velmor::platform
