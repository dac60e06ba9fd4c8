/*
 * Keeps a drawable's vertex list in step with its settings while rebuilding as rarely as possible.
 * Setters mark the mesh dirty and queue the graphic with the engine's UI update service; a
 * rebuild, started by that service or by a request for the mesh, fills the list from the rectangle
 * and then passes it through the enabled modifiers on the same object. The modifier list is cached
 * and searched again only after a modifier is switched on or off or the graphic is enabled.
 */
#include "platform/ui/Graphic.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

Graphic::~Graphic() {
    if (m_Queued && m_Updates) m_Updates->Forget(*this);
}

Graphic* MeshModifier::TargetGraphic() const { return Owner().GetComponent<Graphic>(); }

void MeshModifier::OnEnable() {
    if (Graphic* g = TargetGraphic()) {
        // Marking vertices dirty alone would rebuild with the cached modifier list, so the list is
        // flagged as well.
        g->m_ModifiersStale = true;
        g->SetVerticesDirty();
    }
}

void MeshModifier::OnDisable() {
    if (Graphic* g = TargetGraphic()) {
        g->m_ModifiersStale = true;
        g->SetVerticesDirty();
    }
}

void Graphic::SetColor(Color c) {
    if (c == m_Color) return;
    m_Color = c;
    SetVerticesDirty();
}

MaterialPtr Graphic::GetMaterial() const {
    if (m_Material) return m_Material;
    // Before the first enable there is no cached service pointer, so the default material is then
    // looked up through the engine.
    return m_Updates ? m_Updates->DefaultMaterial() : DefaultMaterial(GetEngine());
}

void Graphic::SetMaterial(MaterialPtr material) {
    m_Material = std::move(material);
    SetVerticesDirty();
}

MaterialPtr Graphic::DefaultMaterial(Engine& engine) { return engine.Service<UIUpdates>().DefaultMaterial(); }

std::shared_ptr<Texture> Graphic::MainTexture() const {
    auto t = GetMaterial()->GetTexture("_MainTex");
    return t && !t->IsDestroyed() ? t : nullptr;
}

UIRectangle* Graphic::Rectangle() const {
    UIRectangle* r = m_Rect.Get();
    if (!r) {
        // Only a successful lookup is worth caching; while the object has no rectangle, each call
        // searches again.
        r = Owner().GetComponent<UIRectangle>();
        m_Rect = r;
    }
    return r;
}

void Graphic::SetVerticesDirty() {
    // The flag is set even when the graphic cannot be queued. A disabled graphic therefore
    // remembers the change, and enabling it queues the rebuild.
    m_Dirty = true;
    if (!m_Queued && m_Updates && IsActiveAndEnabled()) m_Updates->Queue(*this);
}

void Graphic::OnCreate() {
    if (!Owner().GetComponent<UIRectangle>()) m_Rect = Owner().AddComponent<UIRectangle>();
}

void Graphic::OnEnable() {
    m_Updates = &GetEngine().Service<UIUpdates>();
    m_Dirty = true;
    m_ModifiersStale = true;
    m_Updates->Queue(*this);
}

void Graphic::OnDisable() {}

void Graphic::FindModifiers() {
    m_Modifiers.clear();
    SceneObject& o = Owner();
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (auto* m = dynamic_cast<MeshModifier*>(o.ComponentAt(i)); m && !m->IsDestroyed()) m_Modifiers.emplace_back(m);
    m_ModifiersStale = false;
}

const VertexList& Graphic::Mesh() {
    if (IsStale()) Rebuild();
    return m_Mesh;
}

void Graphic::Rebuild() {
    // Cleared before any work, so a change that marks the graphic dirty during population or in a
    // modifier is kept for another rebuild.
    m_Dirty = false;
    m_Mesh.clear();
    UIRectangle* r = Rectangle();
    PopulateMesh(m_Mesh, r ? r->LocalRect() : Rect{});
    if (m_ModifiersStale) FindModifiers();
    // Disabled modifiers stay in the list and are skipped here. Each one sees the vertices as the
    // previous one left them.
    for (size_t i = 0; i < m_Modifiers.size(); ++i)
        if (MeshModifier* m = m_Modifiers[i].Get(); m && m->IsActiveAndEnabled()) m->ModifyMesh(m_Mesh);
    ++m_MeshRevision;
}

void Graphic::PopulateMesh(VertexList& out, const Rect& rect) {
    AddQuad(out, {rect.x, rect.y}, {rect.xMax(), rect.yMax()}, m_Color, {0, 0}, {1, 1});
}

bool Graphic::HitTest(Vec2 screenPoint, const Canvas& canvas) const {
    UIRectangle* r = Rectangle();
    return r && r->ContainsScreenPoint(screenPoint, &canvas) && HitsShape(screenPoint, canvas);
}

void Graphic::AddQuad(VertexList& out, Vec2 min, Vec2 max, Color color, Vec2 uvMin, Vec2 uvMax) {
    UIVertex q[4] = {
        {{min.x, min.y, 0}, color, {uvMin.x, uvMin.y}, {}},
        {{min.x, max.y, 0}, color, {uvMin.x, uvMax.y}, {}},
        {{max.x, max.y, 0}, color, {uvMax.x, uvMax.y}, {}},
        {{max.x, min.y, 0}, color, {uvMax.x, uvMin.y}, {}},
    };
    AddQuad(out, q);
}

void Graphic::AddQuad(VertexList& out, const UIVertex c[4]) {
    // The corners go out as triangles 0-1-2 and 2-3-0, sharing the diagonal from the first corner
    // to the third.
    out.push_back(c[0]);
    out.push_back(c[1]);
    out.push_back(c[2]);
    out.push_back(c[2]);
    out.push_back(c[3]);
    out.push_back(c[0]);
}

} // namespace velmor::platform
