/*
 * Keeps a texture as RGBA bytes, four per pixel, and converts to and from float colours at its
 * edges. Both constructors check the size first, so later index arithmetic can rely on sides of at
 * least one pixel. GetPixel and SetPixel share Offset, which applies the wrap mode and flips the
 * rows. An empty pixel buffer is tolerated: reads give a clear colour and writes do nothing.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/assets/Asset.h"

namespace velmor::platform {

namespace {

void CheckSize(int width, int height) {
    if (width < 1 || height < 1)
        throw TextureError("texture of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels has no pixels");
    if (width > Texture::kMaxSize || height > Texture::kMaxSize)
        throw TextureError("texture of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels exceeds the device limit of " + std::to_string(Texture::kMaxSize) +
                           " pixels per side");
}

// Maps any coordinate into 0..size-1. With size 4, Repeat turns 5 into 1 and -1 into 3, the latter
// because C++ gives -1 % 4 as -1. Otherwise 5 becomes 3 and -1 becomes 0.
int Place(int v, int size, TextureWrap wrap) {
    if (wrap == TextureWrap::Repeat) {
        int m = v % size;
        return m < 0 ? m + size : m;
    }
    return std::clamp(v, 0, size - 1);
}

// Rounds to nearest, so 0.5 becomes 127.5 and is stored as 128.
uint8_t ToByte(float c) { return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

} // namespace

Texture::Texture(Image image, bool mipChain, TextureWrap wrap)
    : Asset(StaticKind), m_Image(std::move(image)), m_MipChain(mipChain), m_Wrap(wrap) {
    CheckSize(m_Image.width, m_Image.height);
    // The cast comes first so that the whole product is computed in size_t rather than int.
    if (m_Image.rgba.size() != static_cast<size_t>(m_Image.width) * m_Image.height * 4)
        throw TextureError("texture pixels do not match its size");
}

Texture::Texture(int width, int height, bool mipChain, TextureWrap wrap)
    : Asset(StaticKind), m_MipChain(mipChain), m_Wrap(wrap) {
    CheckSize(width, height);
    m_Image.width = width;
    m_Image.height = height;
    m_Image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
}

// Row y = 0 is the last one stored. In a 4 x 3 texture, pixel (1, 0) lies at ((3 - 1 - 0) * 4 + 1)
// * 4 = byte 36.
size_t Texture::Offset(int x, int y) const {
    int px = Place(x, m_Image.width, m_Wrap);
    int py = Place(y, m_Image.height, m_Wrap);
    return (static_cast<size_t>(m_Image.height - 1 - py) * m_Image.width + px) * 4;
}

Color Texture::GetPixel(int x, int y) const {
    if (m_Image.rgba.empty()) return Color::Clear();
    const uint8_t* p = &m_Image.rgba[Offset(x, y)];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color color) {
    if (m_Image.rgba.empty()) return;
    uint8_t* p = &m_Image.rgba[Offset(x, y)];
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    p[3] = ToByte(color.a);
}

void Texture::Fill(Color color) {
    const uint8_t px[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    for (size_t i = 0; i < m_Image.rgba.size(); i += 4) std::copy(px, px + 4, &m_Image.rgba[i]);
}

// Replaces the pixels but keeps the size, wrap mode and mip setting. The byte count is compared
// too, so a buffer of the wrong length cannot break Offset's arithmetic.
void Texture::SetPixels(const Image& image) {
    if (image.width != m_Image.width || image.height != m_Image.height ||
        image.rgba.size() != m_Image.rgba.size())
        throw TextureError("pixels of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                           " do not fit a texture of " + std::to_string(m_Image.width) + " x " +
                           std::to_string(m_Image.height));
    m_Image.rgba = image.rgba;
}

} // namespace velmor::platform
