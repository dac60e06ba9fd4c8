#pragma once
// Assets loaded from bundles. Every asset is an engine object: shared by whoever holds
// it, and turned into none (IsDestroyed, Ref == nullptr, data released) when its bundle
// is unloaded together with its objects.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/engine/Object.h"
#include "platform/engine/Vector.h"
#include "platform/io/Files.h"
#include "platform/io/ImageCodec.h"

namespace velmor::platform {

class Asset : public Object {
public:
    explicit Asset(AssetKind kind) : m_Kind(kind) {}
    AssetKind Kind() const { return m_Kind; }
    // The path of the bundle it came from ("" when made in code).
    const std::string& BundleName() const { return m_BundleName; }
    void SetBundleName(std::string name) { m_BundleName = std::move(name); }

    // Destroys the asset: every handle turns into none and its data is freed.
    void Destroy() {
        if (IsDestroyed()) return;
        MarkDestroyed();
        ReleaseData();
    }

protected:
    virtual void ReleaseData() {}

private:
    AssetKind m_Kind;
    std::string m_BundleName;
};

using AssetPtr = std::shared_ptr<Asset>;

enum class TextureWrap { Clamp, Repeat };
enum class TextureFilter { Bilinear, Point };

// A texture that cannot be made: a size beyond the device limit, no pixels.
class TextureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A texture with its pixels kept on the CPU (8 bits per channel with alpha). Pixels can be
// read and written; Apply() marks the changes, and the renderer uploads the texture (with
// its mip chain when it has one) the next time it draws it, never before.
//
// Pixel coordinates count from the bottom-left corner, x right and y up; out-of-range
// coordinates land on the nearest edge pixel (clamped wrapping) or wrap around (repeat).
// Pixels() holds the rows top to bottom, as images are stored.
class Texture : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Texture;
    // The largest side a texture may have: the limit of the devices the game runs on.
    static constexpr int kMaxSize = 8192;

    // Throw TextureError when a side is below 1 or above kMaxSize.
    explicit Texture(Image image, bool mipChain = false, TextureWrap wrap = TextureWrap::Clamp);
    // Fully transparent black pixels.
    Texture(int width, int height, bool mipChain = false, TextureWrap wrap = TextureWrap::Clamp);
    const char* KindName() const override { return "Texture"; }
    int Width() const { return m_Image.width; }
    int Height() const { return m_Image.height; }
    const Image& Pixels() const { return m_Image; }
    // The pixels to write in place (rows top to bottom, 4 bytes each); Apply() afterwards.
    // Empty once the texture's data is released.
    uint8_t* MutablePixelData() { return m_Image.rgba.empty() ? nullptr : m_Image.rgba.data(); }

    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color color);
    // Every pixel at once.
    void Fill(Color color);
    // Replaces every pixel; the image must have the texture's size (else TextureError).
    void SetPixels(const Image& image);
    // Marks the pixels as changed: the next draw uploads them.
    void Apply() { ++m_Revision; }
    // Grows by one on every Apply(); the renderer compares it with what it uploaded.
    uint64_t Revision() const { return m_Revision; }

    bool HasMipChain() const { return m_MipChain; }
    TextureWrap Wrap() const { return m_Wrap; }
    void SetWrap(TextureWrap wrap) { m_Wrap = wrap; ++m_Revision; }
    TextureFilter Filter() const { return m_Filter; }
    void SetFilter(TextureFilter filter) { m_Filter = filter; ++m_Revision; }

protected:
    void ReleaseData() override { m_Image = {}; }

private:
    size_t Offset(int x, int y) const;

    Image m_Image;
    bool m_MipChain;
    TextureWrap m_Wrap;
    TextureFilter m_Filter = TextureFilter::Bilinear;
    uint64_t m_Revision = 1;
};

// A region of a texture with border widths (left, bottom, right, top) for nine-slicing
// and a pivot as a fraction of the region.
class Sprite : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Sprite;
    struct Border {
        float left = 0, bottom = 0, right = 0, top = 0;
    };
    Sprite(std::shared_ptr<Texture> texture, Rect rect, Border border, Vec2 pivot, float pixelsPerUnit)
        : Asset(StaticKind), m_Texture(std::move(texture)), m_Rect(rect), m_Border(border), m_Pivot(pivot),
          m_PixelsPerUnit(pixelsPerUnit) {}
    const char* KindName() const override { return "Sprite"; }
    // The texture, or nullptr once it has been destroyed.
    std::shared_ptr<Texture> GetTexture() const {
        return m_Texture && !m_Texture->IsDestroyed() ? m_Texture : nullptr;
    }
    Rect Region() const { return m_Rect; }
    Border Borders() const { return m_Border; }
    Vec2 Pivot() const { return m_Pivot; }
    float PixelsPerUnit() const { return m_PixelsPerUnit; }

protected:
    void ReleaseData() override { m_Texture.reset(); }

private:
    std::shared_ptr<Texture> m_Texture;
    Rect m_Rect;
    Border m_Border;
    Vec2 m_Pivot;
    float m_PixelsPerUnit;
};

class SoundStream;

// A sound: interleaved float samples decoded whole, or (a clip too long to hold decoded) its
// encoded bytes, which each player decodes a chunk at a time as it plays (OpenStream).
class SoundClip : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::SoundClip;
    SoundClip(int channels, int frequency, std::vector<float> samples)
        : Asset(StaticKind), m_Channels(channels), m_Frequency(frequency), m_Samples(std::move(samples)),
          m_Frames(channels > 0 ? static_cast<int64_t>(m_Samples.size()) / channels : 0) {}
    // Streamed: `frames` is the length the data's header declares.
    SoundClip(std::shared_ptr<const Bytes> encoded, int channels, int frequency, int64_t frames)
        : Asset(StaticKind), m_Channels(channels), m_Frequency(frequency), m_Frames(frames), m_Encoded(std::move(encoded)) {}
    const char* KindName() const override { return "SoundClip"; }
    int Channels() const { return m_Channels; }
    int Frequency() const { return m_Frequency; }
    int64_t Frames() const { return m_Frames; }
    // Length in seconds.
    double Length() const { return m_Frequency > 0 ? static_cast<double>(m_Frames) / m_Frequency : 0.0; }
    // The decoded samples; empty for a streamed clip.
    const std::vector<float>& Samples() const { return m_Samples; }
    bool Streamed() const { return m_Encoded != nullptr; }
    // A fresh decoder at the clip's start; nullptr unless streamed (and not destroyed).
    std::unique_ptr<SoundStream> OpenStream() const;

protected:
    void ReleaseData() override {
        m_Samples = {};
        m_Encoded.reset();
    }

private:
    int m_Channels;
    int m_Frequency;
    std::vector<float> m_Samples;
    int64_t m_Frames;
    std::shared_ptr<const Bytes> m_Encoded;
};

// A TrueType font (checked when loaded).
class Font : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Font;
    explicit Font(Bytes data) : Asset(StaticKind), m_Data(std::move(data)) {}
    const char* KindName() const override { return "Font"; }
    const Bytes& Data() const { return m_Data; }

protected:
    void ReleaseData() override { m_Data = {}; }

private:
    Bytes m_Data;
};

class TextResource : public Asset {
public:
    static constexpr AssetKind StaticKind = AssetKind::Text;
    explicit TextResource(Bytes data) : Asset(StaticKind), m_Data(std::move(data)) {}
    const char* KindName() const override { return "TextResource"; }
    const Bytes& Data() const { return m_Data; }
    // The bytes as UTF-8 text without a byte-order mark.
    std::string Text() const { return files::StripByteOrderMark(std::string(m_Data.begin(), m_Data.end())); }

protected:
    void ReleaseData() override { m_Data = {}; }

private:
    Bytes m_Data;
};

} // namespace velmor::platform
