#include "platform/io/ImageCodec.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>
#include <string>

namespace velmor::platform {

namespace {
bool IsPng(const uint8_t* d, size_t n) { return n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
} // namespace

Image DecodeImage(const uint8_t* data, size_t size) {
    if (size == 0 || size > INT_MAX) throw ImageError("cannot decode image: no image data");
    if (!IsPng(data, size) && !IsJpeg(data, size))
        throw ImageError("cannot decode image: not a PNG or JPEG image");
    int64_t w = 0, h = 0;
    int channels = 0;
    if (IsPng(data, size) && size >= 24) {
        // The header's own dimensions (IHDR), which the decoder would refuse past its limits
        // with a vaguer reason.
        const auto be32 = [&](size_t at) { return int64_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]; };
        w = be32(16);
        h = be32(20);
    } else {
        int iw = 0, ih = 0;
        if (!stbi_info_from_memory(data, static_cast<int>(size), &iw, &ih, &channels))
            throw ImageError(std::string("cannot decode image: ") + stbi_failure_reason());
        w = iw;
        h = ih;
    }
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels)
        throw ImageError("cannot decode image: " + std::to_string(w) + "x" + std::to_string(h) +
                         " pixels is past the limit (" + std::to_string(kMaxImageSide) + " a side, " +
                         std::to_string(kMaxImagePixels) + " in all)");
    int dw = 0, dh = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &dw, &dh, &channels, 4);
    if (!pixels) throw ImageError(std::string("cannot decode image: ") + stbi_failure_reason());
    Image img;
    img.width = dw;
    img.height = dh;
    img.rgba.assign(pixels, pixels + static_cast<size_t>(dw) * dh * 4);
    stbi_image_free(pixels);
    return img;
}

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (!stbi_write_png_to_func(sink, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4))
        throw ImageError("cannot encode image as PNG");
    return out;
}

} // namespace velmor::platform
