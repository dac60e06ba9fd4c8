/*
 * Turns PNG or JPEG bytes into RGBA pixels and RGBA pixels back into PNG. DecodeImage picks a
 * decoder by the leading bytes, not by a file name or declared type. Both decoders then take the
 * same steps: read the header, pass CheckSize, allocate the pixel buffer, decode into it. Failures
 * surface as ImageError, and the decoder's own state is released on those paths too.
 */
#include "platform/io/ImageCodec.h"

#include <png.h>
#include <stb_image_write.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace velmor::platform {

// Images arrive from outside (bundles, downloads): they are decoded with libpng and
// libjpeg-turbo, which are built for hostile input (stb_image's JPEG decoder writes past its
// tables on crafted Huffman counts). Each image's size is read from its header and checked
// against the limits before a pixel is decoded.
namespace {

// The length is tested first, so short input is never read past its end.
bool IsPng(const uint8_t* d, size_t n) { return n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// The sides are tested before the product. 4096x4096 is exactly 16,777,216 pixels and passes;
// 8192x8192 has allowed sides but 67,108,864 pixels and is refused. The 64-bit parameters keep
// large header values from wrapping to negative.
void CheckSize(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels)
        throw ImageError("cannot decode image: " + std::to_string(w) + "x" + std::to_string(h) +
                         " pixels is past the limit (" + std::to_string(kMaxImageSide) + " a side, " +
                         std::to_string(kMaxImagePixels) + " in all)");
}

Image DecodePng(const uint8_t* data, size_t size) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size))
        throw ImageError(std::string("cannot decode image: ") + png.message);
    // Frees libpng's state on return and on each throw below.
    struct Release {
        png_image* p;
        ~Release() { png_image_free(p); }
    } release{&png};
    CheckSize(png.width, png.height);
    // Must be set before PNG_IMAGE_SIZE, which computes the byte count from the format.
    png.format = PNG_FORMAT_RGBA;
    Image img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr))
        throw ImageError(std::string("cannot decode image: ") + png.message);
    return img;
}

Image DecodeJpeg(const uint8_t* data, size_t size) {
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj) throw ImageError("cannot decode image: the JPEG decoder did not start");
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.get(), data, static_cast<unsigned long>(size), &w, &h, &subsampling, &colourspace) != 0)
        throw ImageError(std::string("cannot decode image: ") + tjGetErrorStr2(tj.get()));
    CheckSize(w, h);
    Image img;
    img.width = w;
    img.height = h;
    // The size_t cast comes first so that the whole product is computed in that type.
    img.rgba.resize(size_t(w) * h * 4);
    // A non-zero result with a non-fatal code is only a warning, such as a file cut short; the
    // image is then still returned.
    if (tjDecompress2(tj.get(), data, static_cast<unsigned long>(size), img.rgba.data(), w, 0, h, TJPF_RGBA, 0) != 0 &&
        tjGetErrorCode(tj.get()) == TJERR_FATAL)
        throw ImageError(std::string("cannot decode image: ") + tjGetErrorStr2(tj.get()));
    return img;
}

} // namespace

Image DecodeImage(const uint8_t* data, size_t size) {
    if (size == 0 || size > INT_MAX) throw ImageError("cannot decode image: no image data");
    if (IsPng(data, size)) return DecodePng(data, size);
    if (IsJpeg(data, size)) return DecodeJpeg(data, size);
    throw ImageError("cannot decode image: not a PNG or JPEG image");
}

// The pixel buffer must hold width * height * 4 bytes, which is not checked here. The sink has no
// captures, so it can serve as a C callback, and it reaches the output through ctx.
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
