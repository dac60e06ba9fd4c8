#pragma once
// Picture tests: a rendered image against an expected PNG kept in tests/.
//
//   EXPECT_TRUE(MatchesPicture(image, "platform/render/pictures/stencil_clip.png"));
//
// Each channel of each pixel may differ by `tolerance`; on failure the rendered picture and
// a diff (mismatches red over a faded copy of the expected picture) are written under the
// build folder's "picture-diffs/" and the message names both. With VELMOR_UPDATE_PICTURES=1
// in the environment the rendered picture becomes the expected one instead.
#include <gtest/gtest.h>

#include <string>

#include "platform/io/ImageCodec.h"

namespace velmor::test {

struct PictureTolerance {
    int channel = 2;         // largest difference of one channel (0..255)
    size_t badPixels = 0;    // pixels allowed beyond it
};

::testing::AssertionResult MatchesPicture(const platform::Image& actual, const std::string& expectedPath,
                                          PictureTolerance tolerance = {});

// Makes pictures come from the software rasterizer (so expected pictures hold on machines
// with a GPU too) and, under the thread sanitizer, without its worker threads. Call before
// the first picture of the process.
void UseSoftwareRendering();

// The colour of pixel (x, y), y counted from the top row, as 0xRRGGBBAA.
uint32_t PixelAt(const platform::Image& image, int x, int y);

} // namespace velmor::test
