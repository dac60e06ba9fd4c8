#pragma once
// A material: a shader found by name and the named properties it reads (floats, vectors,
// colours, textures; the stencil state is float properties such as "_Stencil" and
// "_StencilComp"). Materials are shared by the graphics that use them; copy one to change
// it for one graphic.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"
#include "platform/engine/Object.h"
#include "platform/engine/Vector.h"

namespace velmor::platform {

class Material : public Object {
public:
    // The shader every UI graphic uses when it names none.
    static constexpr const char* kDefaultUIShader = "UI/Default";

    explicit Material(std::string shaderName = kDefaultUIShader);
    // A new material with the other's shader and every property.
    static std::shared_ptr<Material> CopyOf(const Material& other);
    const char* KindName() const override { return "Material"; }

    const std::string& ShaderName() const { return m_Shader; }
    // Swaps the shader by name; properties stay. An unknown name is reported once when
    // drawn, and the default shader draws instead.
    void SetShaderName(std::string name);

    bool HasProperty(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name, float fallback = 0) const;
    void SetVector(std::string_view name, Vec4 value);
    Vec4 GetVector(std::string_view name, Vec4 fallback = {}) const;
    void SetColor(std::string_view name, Color value);
    Color GetColor(std::string_view name, Color fallback = Color::White()) const;
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;

    // Grows by one on every change: lets the renderer and batching skip unchanged state.
    uint64_t Revision() const { return m_Revision; }

    const std::map<std::string, float, std::less<>>& Floats() const { return m_Floats; }
    const std::map<std::string, Vec4, std::less<>>& Vectors() const { return m_Vectors; }
    const std::map<std::string, Color, std::less<>>& Colors() const { return m_Colors; }
    const std::map<std::string, std::shared_ptr<Texture>, std::less<>>& Textures() const { return m_Textures; }

private:
    std::string m_Shader;
    std::map<std::string, float, std::less<>> m_Floats;
    std::map<std::string, Vec4, std::less<>> m_Vectors;
    std::map<std::string, Color, std::less<>> m_Colors;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> m_Textures;
    uint64_t m_Revision = 1;
};

using MaterialPtr = std::shared_ptr<Material>;

} // namespace velmor::platform
