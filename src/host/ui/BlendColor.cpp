/*
 * Recolours a graphic's vertices with one blend colour; the setters mark the mesh dirty when a
 * value really changes.
 */
#include "host/ui/BlendColor.h"

#include <algorithm>

namespace velmor {

using platform::Color;

void BlendColor::Changed() {
    if (platform::Graphic* g = TargetGraphic()) g->SetVerticesDirty();
}

void BlendColor::SetBlendMode(BlendMode mode) {
    if (mode == m_BlendMode) return;
    m_BlendMode = mode;
    Changed();
}

void BlendColor::SetColor(Color color) {
    if (color == m_Color) return;
    m_Color = color;
    Changed();
}

void BlendColor::ModifyMesh(platform::VertexList& vertices) {
    // With c = 0.2 and k = 0.5, Multiply gives 0.1, Additive 0.7, Subtractive 0 (clamped from
    // -0.3) and Override 0.5.
    auto blend = [mode = m_BlendMode](float c, float k) {
        switch (mode) {
        case BlendMode::Multiply: return std::clamp(c * k, 0.0f, 1.0f);
        case BlendMode::Additive: return std::clamp(c + k, 0.0f, 1.0f);
        case BlendMode::Subtractive: return std::clamp(c - k, 0.0f, 1.0f);
        case BlendMode::Override: return std::clamp(k, 0.0f, 1.0f);
        }
        // Reached only by a mode outside the enum; the channel is unchanged.
        return c;
    };
    for (auto& v : vertices) {
        Color& c = v.color;
        c = {blend(c.r, m_Color.r), blend(c.g, m_Color.g), blend(c.b, m_Color.b), c.a};
    }
}

} // namespace velmor
