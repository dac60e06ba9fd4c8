#include "platform/ui/Graphic.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIUpdates.h"

namespace velmor::platform {

Graphic::~Graphic() = default;

void Graphic::SetColor(Color c) {
    if (c == m_Color) return;
    m_Color = c;
    SetVerticesDirty();
}

MaterialPtr Graphic::GetMaterial() const { return m_Material ? m_Material : DefaultMaterial(GetEngine()); }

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
        r = Owner().GetComponent<UIRectangle>();
        m_Rect = r;
    }
    return r;
}

void Graphic::SetVerticesDirty() {
    m_Dirty = true;
    if (!m_Queued && IsActiveAndEnabled()) GetEngine().Service<UIUpdates>().Queue(*this);
}

void Graphic::OnEnable() {
    m_Dirty = true;
    GetEngine().Service<UIUpdates>().Queue(*this);
}

void Graphic::OnDisable() {}

const VertexList& Graphic::Mesh() {
    if (IsStale()) Rebuild();
    return m_Mesh;
}

void Graphic::Rebuild() {
    m_Dirty = false;
    m_Mesh.clear();
    UIRectangle* r = Rectangle();
    PopulateMesh(m_Mesh, r ? r->LocalRect() : Rect{});
    SceneObject& o = Owner();
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        Component* c = o.ComponentAt(i);
        if (auto* m = dynamic_cast<MeshModifier*>(c); m && c->IsActiveAndEnabled()) m->ModifyMesh(m_Mesh);
    }
    ++m_MeshRevision;
}

void Graphic::PopulateMesh(VertexList& out, const Rect& rect) {
    AddQuad(out, {rect.x, rect.y}, {rect.xMax(), rect.yMax()}, m_Color, {0, 0}, {1, 1});
}

bool Graphic::HitTest(Vec2 screenPoint, const Canvas& canvas) const {
    UIRectangle* r = Rectangle();
    return r && r->ContainsScreenPoint(screenPoint, &canvas);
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
    out.push_back(c[0]);
    out.push_back(c[1]);
    out.push_back(c[2]);
    out.push_back(c[2]);
    out.push_back(c[3]);
    out.push_back(c[0]);
}

} // namespace velmor::platform
