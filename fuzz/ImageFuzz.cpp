// Fuzz entry point for images (textures in bundles, web images): anything but a typed error
// or a picture within the limits is a finding, and so is a hang (run with -timeout).
#include <cstdint>
#include <cstdlib>

#include "platform/io/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    try {
        Image image = DecodeImage(data, size);
        if (image.width > kMaxImageSide || image.height > kMaxImageSide ||
            image.rgba.size() != size_t(image.width) * image.height * 4)
            std::abort();
    } catch (const ImageError&) {
    }
    return 0;
}
