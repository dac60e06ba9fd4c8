/*
 * Shows a texture as one quad: the rectangle's corners take the corners of the uv rectangle. The
 * setters mark the vertices dirty only when the value differs, so setting the same texture or uv
 * again costs no mesh rebuild.
 */
#include "platform/ui/RawImage.h"

namespace velmor::platform {

void RawImage::SetTexture(std::shared_ptr<Texture> texture) {
    if (texture == m_Texture) return;
    m_Texture = std::move(texture);
    SetVerticesDirty();
}

void RawImage::SetUVRect(Rect r) {
    if (r == m_UVRect) return;
    m_UVRect = r;
    SetVerticesDirty();
}

Vec2 RawImage::NativeSize() const {
    if (!m_Texture || m_Texture->IsDestroyed()) return {};
    // Scaled by the shown part: a 256 pixel wide texture with a uv width of 0.5 gives 128.
    return {static_cast<float>(m_Texture->Width()) * m_UVRect.width,
            static_cast<float>(m_Texture->Height()) * m_UVRect.height};
}

void RawImage::SetNativeSize() {
    UIRectangle* r = Rectangle();
    if (!r || !m_Texture) return;
    Vec2 n = NativeSize();
    r->SetSizeWithCurrentAnchors(UIRectangle::Axis::Horizontal, n.x);
    r->SetSizeWithCurrentAnchors(UIRectangle::Axis::Vertical, n.y);
}

std::shared_ptr<Texture> RawImage::MainTexture() const {
    // A destroyed texture counts as none, so the base class chooses what to draw with.
    if (m_Texture && !m_Texture->IsDestroyed()) return m_Texture;
    return Graphic::MainTexture();
}

std::string RawImage::DumpDetails() const {
    if (!m_Texture || m_Texture->IsDestroyed()) return {};
    return "texture=" + m_Texture->Name();
}

void RawImage::PopulateMesh(VertexList& out, const Rect& rect) {
    AddQuad(out, {rect.x, rect.y}, {rect.xMax(), rect.yMax()}, GetColor(), {m_UVRect.x, m_UVRect.y},
            {m_UVRect.xMax(), m_UVRect.yMax()});
}

} // namespace velmor::platform
