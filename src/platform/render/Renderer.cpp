/*
 * Chooses the material a renderer draws with and turns its local mesh into one command of a draw
 * list. The instance wins over the shared material, and a lazily made default stands in when
 * neither is set.
 */
#include "platform/render/Renderer.h"

#include "platform/engine/SceneObject.h"

namespace velmor::platform {

void Renderer::SetSharedMaterial(MaterialPtr material) {
    m_Shared = std::move(material);
    // Without this the old instance would keep hiding the new shared material.
    m_Instance.reset();
}

MaterialPtr Renderer::DefaultMaterial() const {
    // Cached, so repeated draws hand out the same material object.
    if (!m_Default) m_Default = std::make_shared<Material>(DefaultShader());
    return m_Default;
}

MaterialPtr Renderer::GetMaterial() {
    if (!m_Instance) {
        m_Instance = Material::CopyOf(m_Shared ? *m_Shared : *DefaultMaterial());
        m_Instance->SetName((m_Shared ? m_Shared->Name() : std::string(DefaultShader())) + " (Instance)");
    }
    return m_Instance;
}

// After null, the next GetMaterial() makes a fresh copy.
void Renderer::SetMaterial(MaterialPtr material) { m_Instance = std::move(material); }

std::shared_ptr<Texture> Renderer::MainTexture() const {
    MaterialPtr m = SharedMaterial();
    return m ? m->GetTexture("_MainTex") : nullptr;
}

void Renderer::AppendDraw(DrawList& list, const std::function<Vec3(Vec3)>& toPicture) const {
    VertexList mesh;
    BuildMesh(mesh);
    const Vec3 origin = Owner().Position();
    const Vec3 scale = Owner().WorldScale();
    // Taken before the vertices are added: the command refers to them by index and count.
    const size_t first = list.vertices.size();
    for (UIVertex v : mesh) {
        // Scale comes before position and no rotation is applied: x 50 at scale 2 and origin 10
        // gives 110.
        Vec3 world{origin.x + v.position.x * scale.x, origin.y + v.position.y * scale.y,
                   origin.z + v.position.z * scale.z};
        v.position = toPicture(world);
        list.vertices.push_back(v);
    }
    MaterialPtr material = SharedMaterial();
    list.commands.push_back({material ? material : DefaultMaterial(), MainTexture(), first, mesh.size()});
}

void Renderer::AppendDraw(DrawList& list) const {
    AppendDraw(list, [](Vec3 p) { return p; });
}

} // namespace velmor::platform
