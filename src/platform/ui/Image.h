#pragma once
// A graphic that shows a sprite (a region of a texture), or plain colour without one. Its
// kind name is "Image" (templates and scripts use that); the C++ name keeps clear of the
// decoded-pixels type platform::Image.
//   Simple: the sprite stretched over the rectangle.
//   Sliced: the sprite's borders keep their size (in UI units: border pixels scaled by
//           100 / the sprite's pixels per unit), the middle stretches; borders wider than
//           the rectangle shrink in proportion. `fillCenter` false leaves the middle out.
//   Filled: part of the sprite, `fillAmount` 0..1 of it:
//           Horizontal (origin 0 left, 1 right), Vertical (0 bottom, 1 top),
//           Radial90 (origin the corner 0 bottom-left, 1 top-left, 2 top-right,
//           3 bottom-right), Radial180 (the centre of edge 0 bottom, 1 left, 2 top,
//           3 right), Radial360 (starting from direction 0 down, 1 left, 2 up, 3 right);
//           radial fills sweep clockwise unless `fillClockwise` is false. Radial fills are
//           quads too (a triangle is a quad with two equal corners).
#include <memory>

#include "platform/assets/Asset.h"
#include "platform/ui/Graphic.h"

namespace velmor::platform {

class UIImage : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Filled = 2 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

    const char* KindName() const override { return "Image"; }

    const std::shared_ptr<Sprite>& GetSprite() const { return m_Sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite);
    Type GetType() const { return m_Type; }
    void SetType(Type t);
    FillMethod GetFillMethod() const { return m_FillMethod; }
    void SetFillMethod(FillMethod m);
    float FillAmount() const { return m_FillAmount; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);
    int FillOrigin() const { return m_FillOrigin; }
    void SetFillOrigin(int origin);
    bool FillClockwise() const { return m_FillClockwise; }
    void SetFillClockwise(bool clockwise);
    bool FillCenter() const { return m_FillCenter; }
    void SetFillCenter(bool fill);

    // The sprite's size in UI units (its pixel rectangle at 100 pixels per unit), or zero.
    Vec2 NativeSize() const;
    // Sizes the rectangle to the native size, keeping its anchors.
    void SetNativeSize();

    // The sprite's texture (nullptr: the material's, else white).
    std::shared_ptr<Texture> MainTexture() const override;
    std::string DumpDetails() const override;

protected:
    void PopulateMesh(VertexList& out, const Rect& rect) override;

private:
    void Sliced(VertexList& out, const Rect& rect) const;
    void Filled(VertexList& out, const Rect& rect) const;
    // The sprite's uv rectangle in its texture (0..1, origin bottom-left), worked out when
    // the sprite is set.
    Rect SpriteUV() const { return m_SpriteUV; }
    static Rect UVOf(const Sprite* sprite);

    std::shared_ptr<Sprite> m_Sprite;
    Rect m_SpriteUV{0, 0, 1, 1};
    Type m_Type = Type::Simple;
    FillMethod m_FillMethod = FillMethod::Radial360;
    float m_FillAmount = 1.0f;
    int m_FillOrigin = 0;
    bool m_FillClockwise = true;
    bool m_FillCenter = true;
};

} // namespace velmor::platform
