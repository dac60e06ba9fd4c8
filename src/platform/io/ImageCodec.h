#pragma once
// Decoded image pixels: what a web request's "image" response and a texture asset hold.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::platform {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes, rows top to bottom
};

// What DecodeImage accepts: at most 8,192 pixels a side and 16 Mi pixels (64 MiB as RGBA),
// read from the header before any pixel is decoded.
inline constexpr int kMaxImageSide = 8192;
inline constexpr int64_t kMaxImagePixels = int64_t(16) << 20;

// Decodes a PNG or JPEG image (what game bundles and web images carry) into RGBA. Any other
// format, and an image past the limits above, is refused before decoding: decoding time and
// memory stay bounded by the limits. Throws ImageError with the reason.
Image DecodeImage(const uint8_t* data, size_t size);
// Encodes RGBA pixels as PNG (tests and the bundle builder make images with it).
std::vector<uint8_t> EncodePng(const Image& image);

} // namespace velmor::platform
