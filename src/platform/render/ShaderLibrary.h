#pragma once
// The shaders materials name, each a GLSL ES 3.00 fragment program over one shared vertex
// program, with the fixed-function state it draws with (blending, default colour mask) and
// the defaults of the properties it reads. Every shader honours the stencil properties
// ("_Stencil", "_StencilComp", "_StencilOp", "_StencilOpFail", "_StencilReadMask",
// "_StencilWriteMask") and "_ColorMask": the renderer applies them from the material for
// every shader alike (see StencilState.h). docs/rendering.md describes each look.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Vector.h"

namespace velmor::platform {

enum class BlendMode { Opaque, Alpha, Additive };

struct ShaderDesc {
    std::string name;
    std::string fragment;           // body after the shared prelude
    BlendMode blend = BlendMode::Alpha;
    int colorMask = 15;             // "_ColorMask" when the material does not set it
    // Values of float and vector uniforms the material does not set (a float in x).
    std::vector<std::pair<std::string, Vec4>> defaults;
};

class ShaderLibrary {
public:
    // The vertex program every shader shares, and the prelude of every fragment program.
    static const char* VertexSource();
    static const char* FragmentPrelude();

    // The shader of that name, or nullptr.
    static const ShaderDesc* Find(std::string_view name);
    // Every shader name, in library order.
    static std::vector<std::string> Names();
};

} // namespace velmor::platform
