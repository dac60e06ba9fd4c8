#pragma once
// BlendColor: blends one colour into every vertex of its graphic's mesh (Multiply, Additive,
// Subtractive or Override), each channel clamped to 0..1; the vertices keep their own alpha.
// Writing a setting that changes marks the mesh for rebuilding.
#include "platform/ui/Graphic.h"

namespace velmor {

class BlendColor : public platform::MeshModifier {
public:
    enum class BlendMode { Multiply = 0, Additive = 1, Subtractive = 2, Override = 3 };
    const char* KindName() const override { return "BlendColor"; }

    BlendMode GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(BlendMode mode);
    platform::Color GetColor() const { return m_Color; }
    void SetColor(platform::Color color);

    void ModifyMesh(platform::VertexList& vertices) override;

private:
    void Changed();
    BlendMode m_BlendMode = BlendMode::Multiply;
    platform::Color m_Color = platform::Color::White();
};

} // namespace velmor
