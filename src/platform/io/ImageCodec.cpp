#include "platform/io/ImageCodec.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>

namespace velmor::platform {

Image DecodeImage(const uint8_t* data, size_t size) {
    if (size == 0 || size > INT_MAX) throw ImageError("cannot decode image: no image data");
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) throw ImageError(std::string("cannot decode image: ") + stbi_failure_reason());
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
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
