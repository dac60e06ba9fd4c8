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

// Decodes PNG (and the other formats stb_image reads) into RGBA.
// Throws ImageError with the decoder's reason.
Image DecodeImage(const uint8_t* data, size_t size);
// Encodes RGBA pixels as PNG (tests and the bundle builder make images with it).
std::vector<uint8_t> EncodePng(const Image& image);

} // namespace velmor::platform
