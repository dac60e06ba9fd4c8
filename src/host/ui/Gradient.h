#pragma once
// GradientColor and GradientAlpha: a vertical and a horizontal gradient over the mesh of
// their graphic, spanning the mesh's bounds, or each character's (runs of 6 vertices) with
// splitTextGradient. The offsets shift where a vertex falls in the gradient; positions past
// either end take the end value. GradientColor multiplies each vertex colour by the two
// gradient colours; GradientAlpha scales each vertex alpha by the two gradient factors.
// Writing a setting that changes marks the mesh for rebuilding.
#include "platform/ui/Graphic.h"

namespace velmor {

// Where each vertex falls in the gradients: tv bottom (0) to top (1), th left (0) to right
// (1), offsets added, not yet clamped.
struct GradientPlace {
    float tv = 0, th = 0;
};
std::vector<GradientPlace> GradientPlaces(const platform::VertexList& vertices, bool splitTextGradient,
                                          float offsetVertical, float offsetHorizontal);

class GradientModifier : public platform::MeshModifier {
public:
    static constexpr int ONE_TEXT_VERTEX = 6;

    float GradientOffsetVertical() const { return m_OffsetVertical; }
    void SetGradientOffsetVertical(float v) { Set(m_OffsetVertical, v); }
    float GradientOffsetHorizontal() const { return m_OffsetHorizontal; }
    void SetGradientOffsetHorizontal(float v) { Set(m_OffsetHorizontal, v); }
    bool SplitTextGradient() const { return m_Split; }
    void SetSplitTextGradient(bool v) { Set(m_Split, v); }

protected:
    template <class T>
    void Set(T& field, T value) {
        if (field == value) return;
        field = value;
        if (platform::Graphic* g = TargetGraphic()) g->SetVerticesDirty();
    }
    std::vector<GradientPlace> Places(const platform::VertexList& vertices) const {
        return GradientPlaces(vertices, m_Split, m_OffsetVertical, m_OffsetHorizontal);
    }

private:
    float m_OffsetVertical = 0, m_OffsetHorizontal = 0;
    bool m_Split = false;
};

class GradientColor : public GradientModifier {
public:
    const char* KindName() const override { return "GradientColor"; }
    platform::Color colorTop() const { return m_Top; }
    void SetColorTop(platform::Color c) { Set(m_Top, c); }
    platform::Color colorBottom() const { return m_Bottom; }
    void SetColorBottom(platform::Color c) { Set(m_Bottom, c); }
    platform::Color colorLeft() const { return m_Left; }
    void SetColorLeft(platform::Color c) { Set(m_Left, c); }
    platform::Color colorRight() const { return m_Right; }
    void SetColorRight(platform::Color c) { Set(m_Right, c); }

    void ModifyMesh(platform::VertexList& vertices) override;

private:
    platform::Color m_Top = platform::Color::White(), m_Bottom = platform::Color::White();
    platform::Color m_Left = platform::Color::White(), m_Right = platform::Color::White();
};

class GradientAlpha : public GradientModifier {
public:
    const char* KindName() const override { return "GradientAlpha"; }
    float alphaTop() const { return m_Top; }
    void SetAlphaTop(float a) { Set(m_Top, a); }
    float alphaBottom() const { return m_Bottom; }
    void SetAlphaBottom(float a) { Set(m_Bottom, a); }
    float alphaLeft() const { return m_Left; }
    void SetAlphaLeft(float a) { Set(m_Left, a); }
    float alphaRight() const { return m_Right; }
    void SetAlphaRight(float a) { Set(m_Right, a); }

    void ModifyMesh(platform::VertexList& vertices) override;

private:
    float m_Top = 1, m_Bottom = 1, m_Left = 1, m_Right = 1;
};

} // namespace velmor
