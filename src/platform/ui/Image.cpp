/*
 * Builds the vertices of a sprite image as one plain quad, a nine-part grid with fixed borders, or
 * a partial fill. Setters ignore unchanged values and otherwise mark the mesh dirty; the rebuild
 * then picks the builder by image type. Partial fills are cut in rectangle space, and texture
 * coordinates are derived from each vertex's position, so the picture is cropped rather than
 * squeezed. Radial fills are broken into quarter turns that are filled one after another.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace velmor::platform {

namespace {

// Sliced and simple images measure sprites at this many pixels per UI unit.
constexpr float kReferencePixelsPerUnit = 100.0f;

// Maps a point's relative place in the rectangle to the same place in the uv region: halfway
// across a region with x 0.25 and width 0.5 gives u = 0.5. A rectangle with no width or height
// uses the region's start instead of dividing by zero.
UIVertex At(Vec2 p, Color c, const Rect& rect, const Rect& uv) {
    float u = rect.width != 0 ? (p.x - rect.x) / rect.width : 0;
    float v = rect.height != 0 ? (p.y - rect.y) / rect.height : 0;
    return {{p.x, p.y, 0}, c, {uv.x + u * uv.width, uv.y + v * uv.height}, {}};
}

// One quadrant of a radial fill: from corner `c`, the region swept from edge vector `a`
// towards edge vector `b` by `f` of the right angle between them.
void RadialQuadrant(VertexList& out, Vec2 c, Vec2 a, Vec2 b, float f, Color color, const Rect& rect,
                    const Rect& uv) {
    if (f <= 0) return;
    // Here s runs along `a` and t along `b`, so p(1, 1) is the corner opposite `c`. Angles are
    // measured in these stretched coordinates, so half a quadrant ends exactly on that corner even
    // when the rectangle is not square.
    auto p = [&](float s, float t) { return Vec2{c.x + a.x * s + b.x * t, c.y + a.y * s + b.y * t}; };
    Vec2 q[4];
    if (f >= 1) {
        q[0] = p(0, 0), q[1] = p(1, 0), q[2] = p(1, 1), q[3] = p(0, 1);
    } else {
        float angle = f * static_cast<float>(M_PI) * 0.5f;
        // Up to 45 degrees the sweep line crosses the side beyond `a`, leaving a single triangle;
        // the repeated last corner makes the quad's second triangle empty. With f = 0.25 the angle
        // is 22.5 degrees and t is about 0.41.
        if (angle <= static_cast<float>(M_PI) * 0.25f) {
            float t = std::tan(angle);
            q[0] = p(0, 0), q[1] = p(1, 0), q[2] = p(1, t), q[3] = p(1, t);
        } else {
            // Past 45 degrees the line crosses the side beyond `b` instead: f = 0.75 gives 67.5
            // degrees and s of about 0.41.
            float s = 1.0f / std::tan(angle);
            q[0] = p(0, 0), q[1] = p(1, 0), q[2] = p(1, 1), q[3] = p(s, 1);
        }
    }
    UIVertex v[4] = {At(q[0], color, rect, uv), At(q[1], color, rect, uv), At(q[2], color, rect, uv),
                     At(q[3], color, rect, uv)};
    Graphic::AddQuad(out, v);
}

} // namespace

void UIImage::SetSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite == m_Sprite) return;
    m_Sprite = std::move(sprite);
    m_SpriteUV = UVOf(m_Sprite.get());
    SetVerticesDirty();
}
void UIImage::SetType(Type t) {
    if (t == m_Type) return;
    m_Type = t;
    SetVerticesDirty();
}
void UIImage::SetFillMethod(FillMethod m) {
    if (m == m_FillMethod) return;
    m_FillMethod = m;
    SetVerticesDirty();
}
void UIImage::SetFillAmount(float amount) {
    // NaN is replaced first because clamp would let it through, and since NaN never equals itself
    // the check below would then mark the mesh dirty on every call.
    amount = std::clamp(std::isnan(amount) ? 0.0f : amount, 0.0f, 1.0f);
    if (amount == m_FillAmount) return;
    m_FillAmount = amount;
    SetVerticesDirty();
}
void UIImage::SetFillOrigin(int origin) {
    if (origin == m_FillOrigin) return;
    m_FillOrigin = origin;
    SetVerticesDirty();
}
void UIImage::SetFillClockwise(bool clockwise) {
    if (clockwise == m_FillClockwise) return;
    m_FillClockwise = clockwise;
    SetVerticesDirty();
}
void UIImage::SetFillCenter(bool fill) {
    if (fill == m_FillCenter) return;
    m_FillCenter = fill;
    SetVerticesDirty();
}

std::shared_ptr<Texture> UIImage::MainTexture() const {
    if (m_Sprite && !m_Sprite->IsDestroyed())
        if (auto t = m_Sprite->GetTexture()) return t;
    return Graphic::MainTexture();
}

Rect UIImage::UVOf(const Sprite* sprite) {
    // Without a usable sprite or texture the whole texture range is used, which also avoids
    // dividing by a zero size below.
    if (!sprite || sprite->IsDestroyed()) return {0, 0, 1, 1};
    auto tex = sprite->GetTexture();
    if (!tex || tex->Width() <= 0 || tex->Height() <= 0) return {0, 0, 1, 1};
    Rect r = sprite->Region();
    float w = static_cast<float>(tex->Width()), h = static_cast<float>(tex->Height());
    // A 64 by 32 region at x = 64, y = 0 of a 256 by 128 texture becomes {0.25, 0, 0.25, 0.25}.
    return {r.x / w, r.y / h, r.width / w, r.height / h};
}

Vec2 UIImage::NativeSize() const {
    if (!m_Sprite || m_Sprite->IsDestroyed()) return {};
    Rect r = m_Sprite->Region();
    float ppu = m_Sprite->PixelsPerUnit() > 0 ? m_Sprite->PixelsPerUnit() : kReferencePixelsPerUnit;
    // A sprite with 200 pixels per unit gives k = 0.5, so 100 of its pixels cover 50 UI units.
    float k = kReferencePixelsPerUnit / ppu;
    return {r.width * k, r.height * k};
}

void UIImage::SetNativeSize() {
    UIRectangle* r = Rectangle();
    if (!r || !m_Sprite) return;
    Vec2 n = NativeSize();
    r->SetSizeWithCurrentAnchors(UIRectangle::Axis::Horizontal, n.x);
    r->SetSizeWithCurrentAnchors(UIRectangle::Axis::Vertical, n.y);
}

std::string UIImage::DumpDetails() const {
    if (!m_Sprite || m_Sprite->IsDestroyed()) return {};
    return "sprite=" + m_Sprite->Name();
}

void UIImage::PopulateMesh(VertexList& out, const Rect& rect) {
    switch (m_Type) {
    case Type::Sliced:
        // Slicing needs a sprite for its borders; without one the image falls through to the plain
        // quad.
        if (m_Sprite) return Sliced(out, rect);
        break;
    case Type::Filled:
        return Filled(out, rect);
    case Type::Simple:
        break;
    }
    Rect uv = SpriteUV();
    AddQuad(out, {rect.x, rect.y}, {rect.xMax(), rect.yMax()}, GetColor(), {uv.x, uv.y}, {uv.xMax(), uv.yMax()});
}

void UIImage::Sliced(VertexList& out, const Rect& rect) const {
    Rect uv = SpriteUV();
    Rect region = m_Sprite->Region();
    Sprite::Border b = m_Sprite->Borders();
    float ppu = m_Sprite->PixelsPerUnit() > 0 ? m_Sprite->PixelsPerUnit() : kReferencePixelsPerUnit;
    float k = kReferencePixelsPerUnit / ppu;
    // Border widths in UI units; when two borders do not fit, both shrink in proportion.
    float l = b.left * k, r = b.right * k, bo = b.bottom * k, t = b.top * k;
    // Borders of 30 and 10 in a width of 20 are scaled by 0.5 to 15 and 5, which leaves no middle
    // column.
    if (l + r > rect.width && l + r > 0) {
        float s = rect.width / (l + r);
        l *= s, r *= s;
    }
    if (bo + t > rect.height && bo + t > 0) {
        float s = rect.height / (bo + t);
        bo *= s, t *= s;
    }
    float xs[4] = {rect.x, rect.x + l, rect.xMax() - r, rect.xMax()};
    float ys[4] = {rect.y, rect.y + bo, rect.yMax() - t, rect.yMax()};
    // Texture positions come from the original border pixels, not the shrunk widths, so a squeezed
    // border still shows its full artwork.
    auto u = [&](float px) { return region.width > 0 ? uv.x + uv.width * px / region.width : uv.x; };
    auto v = [&](float px) { return region.height > 0 ? uv.y + uv.height * px / region.height : uv.y; };
    float us[4] = {uv.x, u(b.left), u(region.width - b.right), uv.xMax()};
    float vs[4] = {uv.y, v(b.bottom), v(region.height - b.top), uv.yMax()};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1 && !m_FillCenter) continue;
            // Columns or rows without extent, from a missing border or a squeezed middle, add no
            // vertices.
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
            AddQuad(out, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, GetColor(), {us[x], vs[y]}, {us[x + 1], vs[y + 1]});
        }
}

void UIImage::Filled(VertexList& out, const Rect& rect) const {
    Rect uv = SpriteUV();
    float f = m_FillAmount;
    if (f <= 0) return;
    Color c = GetColor();
    if (m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical) {
        Rect part = rect;
        if (m_FillMethod == FillMethod::Horizontal) {
            part.width = rect.width * f;
            // Origin 1 anchors the fill to the right edge, or to the top for vertical fills; other
            // values keep it at the left or bottom. With x = 0, width 200 and f = 0.25, the part
            // starts at 150 and is 50 wide.
            if (m_FillOrigin == 1) part.x = rect.xMax() - part.width;
        } else {
            part.height = rect.height * f;
            if (m_FillOrigin == 1) part.y = rect.yMax() - part.height;
        }
        // The full rectangle is passed rather than the part, so that example shows the last
        // quarter of the sprite.
        UIVertex q[4] = {At({part.x, part.y}, c, rect, uv), At({part.x, part.yMax()}, c, rect, uv),
                         At({part.xMax(), part.yMax()}, c, rect, uv), At({part.xMax(), part.y}, c, rect, uv)};
        AddQuad(out, q);
        return;
    }
    // Radial fills: quadrants (corner, start edge, end edge) in clockwise sweep order.
    struct Quadrant {
        Vec2 c, a, b;
    };
    std::vector<Quadrant> quads;
    float w = rect.width, h = rect.height, hw = w * 0.5f, hh = h * 0.5f;
    Vec2 mid{rect.x + hw, rect.y + hh};
    // The second modulo brings negative origins into 0 to 3, since -1 % 4 is -1 in C++: -1 becomes
    // 3.
    int origin = ((m_FillOrigin % 4) + 4) % 4;
    if (m_FillMethod == FillMethod::Radial90) {
        // Origins count clockwise from the bottom-left corner. This method yields one quadrant
        // spanning the whole rectangle.
        const Vec2 corners[4] = {{rect.x, rect.y}, {rect.x, rect.yMax()}, {rect.xMax(), rect.yMax()},
                                 {rect.xMax(), rect.y}};
        // Clockwise from each corner: the edge along the rectangle's side first.
        const Vec2 a[4] = {{0, h}, {w, 0}, {0, -h}, {-w, 0}};
        const Vec2 b[4] = {{w, 0}, {0, -h}, {-w, 0}, {0, h}};
        quads.push_back({corners[origin], a[origin], b[origin]});
    } else if (m_FillMethod == FillMethod::Radial180) {
        // Centre of the origin edge; sweeps from one half to the other.
        const Vec2 centres[4] = {{mid.x, rect.y}, {rect.x, mid.y}, {mid.x, rect.yMax()}, {rect.xMax(), mid.y}};
        // Each row holds the start, middle and end directions of a half turn. The middle one
        // closes the first quadrant and opens the second, so the two halves meet without a gap.
        const Vec2 d[4][3] = {{{-hw, 0}, {0, h}, {hw, 0}},
                              {{0, hh}, {w, 0}, {0, -hh}},
                              {{hw, 0}, {0, -h}, {-hw, 0}},
                              {{0, -hh}, {-w, 0}, {0, hh}}};
        quads.push_back({centres[origin], d[origin][0], d[origin][1]});
        quads.push_back({centres[origin], d[origin][1], d[origin][2]});
    } else {
        // Directions clockwise: down, left, up, right; origin picks the first.
        const Vec2 dirs[4] = {{0, -hh}, {-hw, 0}, {0, hh}, {hw, 0}};
        // The wrapped index makes the fourth quadrant end on the direction where the first began,
        // closing the circle.
        for (int i = 0; i < 4; ++i) quads.push_back({mid, dirs[(origin + i) % 4], dirs[(origin + i + 1) % 4]});
    }
    // Running backwards takes both steps: the quadrants are visited in reverse, and each one opens
    // from what was its end edge. Reversal alone would leave every quadrant sweeping clockwise.
    if (!m_FillClockwise) {
        std::reverse(quads.begin(), quads.end());
        for (auto& q : quads) std::swap(q.a, q.b);
    }
    float n = static_cast<float>(quads.size());
    for (size_t i = 0; i < quads.size(); ++i) {
        // The amount is spread over the quadrants in order: with four of them and f = 0.6 the
        // total is 2.4, giving parts of 1, 1, 0.4 and 0. RadialQuadrant adds nothing for a zero
        // part.
        float part = std::clamp(f * n - static_cast<float>(i), 0.0f, 1.0f);
        RadialQuadrant(out, quads[i].c, quads[i].a, quads[i].b, part, c, rect, uv);
    }
}

} // namespace velmor::platform
