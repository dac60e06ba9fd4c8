#pragma once
// The stencil and colour-mask state a material asks for, read from its float properties
// with the numbering panels use:
//   "_StencilComp"  0 disabled, 1 never, 2 less, 3 equal, 4 less or equal, 5 greater,
//                   6 not equal, 7 greater or equal, 8 always (the reference value is
//                   compared with the buffer: "less" passes where reference < buffer)
//   "_StencilOp", "_StencilOpFail"  0 keep, 1 zero, 2 replace, 3 increment and saturate,
//                   4 decrement and saturate, 5 invert, 6 increment and wrap, 7 decrement and wrap
//   "_Stencil" reference, "_StencilReadMask", "_StencilWriteMask" (0..255)
//   "_ColorMask"    bits of the colour channels written: 8 red, 4 green, 2 blue, 1 alpha
// Unset properties read as a material that leaves the stencil alone: reference 0, always,
// keep, masks 255. Out-of-range numbers fall back to those defaults.
#include "platform/render/Material.h"

namespace velmor::platform {

enum class StencilCompare { Disabled, Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class StencilOperation { Keep, Zero, Replace, IncrementSaturate, DecrementSaturate, Invert, IncrementWrap, DecrementWrap };

struct StencilState {
    StencilCompare compare = StencilCompare::Always;
    StencilOperation passOp = StencilOperation::Keep;
    StencilOperation failOp = StencilOperation::Keep;
    int reference = 0;
    int readMask = 255;
    int writeMask = 255;
    int colorMask = 15;

    friend bool operator==(const StencilState&, const StencilState&) = default;
};

// `defaultColorMask` is the shader's own colour mask, used when "_ColorMask" is not set.
StencilState ReadStencilState(const Material& material, int defaultColorMask = 15);

} // namespace velmor::platform
