#pragma once
// A graphic that shows a whole texture (or the part `uvRect` names, in 0..1 texture
// coordinates with the origin bottom-left) stretched over its rectangle.
#include <memory>

#include "platform/assets/Asset.h"
#include "platform/ui/Graphic.h"

namespace velmor::platform {

class RawImage : public Graphic {
public:
    const char* KindName() const override { return "RawImage"; }

    const std::shared_ptr<Texture>& GetTexture() const { return m_Texture; }
    void SetTexture(std::shared_ptr<Texture> texture);
    Rect UVRect() const { return m_UVRect; }
    void SetUVRect(Rect r);
    // The texture's size in pixels, or zero.
    Vec2 NativeSize() const;
    void SetNativeSize();

    std::shared_ptr<Texture> MainTexture() const override;
    std::string DumpDetails() const override;

protected:
    void PopulateMesh(VertexList& out, const Rect& rect) override;

private:
    std::shared_ptr<Texture> m_Texture;
    Rect m_UVRect{0, 0, 1, 1};
};

} // namespace velmor::platform
