/*
 * Stores a material's shader name and its properties in one map for each value type, and counts
 * writes in a revision number. The setters and SetShaderName raise that number even when the value
 * written equals the old one, so a changed number means "written to", not "different". Floats,
 * vectors, colours and textures have separate names: a float and a colour may share one.
 */
#include "platform/render/Material.h"

namespace velmor::platform {

Material::Material(std::string shaderName) : m_Shader(std::move(shaderName)) {}

// The copy shares the texture objects, not their pixels, and starts with its own revision of 1.
// Revisions therefore compare only within one material.
std::shared_ptr<Material> Material::CopyOf(const Material& other) {
    auto m = std::make_shared<Material>(other.m_Shader);
    m->m_Floats = other.m_Floats;
    m->m_Vectors = other.m_Vectors;
    m->m_Colors = other.m_Colors;
    m->m_Textures = other.m_Textures;
    m->SetName(other.Name());
    return m;
}

void Material::SetShaderName(std::string name) {
    m_Shader = std::move(name);
    ++m_Revision;
}

// True for a texture set to null as well, since the entry exists.
bool Material::HasProperty(std::string_view name) const {
    return m_Floats.count(name) || m_Vectors.count(name) || m_Colors.count(name) || m_Textures.count(name);
}

namespace {
// The maps compare with std::less<>, so a string_view is looked up without building a string.
template <class Map, class V>
V Lookup(const Map& m, std::string_view name, V fallback) {
    auto it = m.find(name);
    return it == m.end() ? fallback : it->second;
}
} // namespace

void Material::SetFloat(std::string_view name, float value) {
    m_Floats.insert_or_assign(std::string(name), value);
    ++m_Revision;
}
float Material::GetFloat(std::string_view name, float fallback) const { return Lookup(m_Floats, name, fallback); }

void Material::SetVector(std::string_view name, Vec4 value) {
    m_Vectors.insert_or_assign(std::string(name), value);
    ++m_Revision;
}
Vec4 Material::GetVector(std::string_view name, Vec4 fallback) const { return Lookup(m_Vectors, name, fallback); }

void Material::SetColor(std::string_view name, Color value) {
    m_Colors.insert_or_assign(std::string(name), value);
    ++m_Revision;
}
Color Material::GetColor(std::string_view name, Color fallback) const { return Lookup(m_Colors, name, fallback); }

void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    m_Textures.insert_or_assign(std::string(name), std::move(texture));
    ++m_Revision;
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    return Lookup(m_Textures, name, std::shared_ptr<Texture>{});
}

} // namespace velmor::platform
