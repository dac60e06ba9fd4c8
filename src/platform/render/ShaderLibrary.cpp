#include "platform/render/ShaderLibrary.h"

#include <algorithm>

#include "platform/render/Material.h"

namespace velmor::platform {

namespace {

// Positions arrive in picture pixels (origin bottom-left); u_ViewSize maps them to clip space.
const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv0;
layout(location = 3) in vec2 a_uv1;
uniform vec2 u_ViewSize;
out vec4 v_color;
out vec2 v_uv0;
out vec2 v_uv1;
void main() {
    gl_Position = vec4(a_position.xy / u_ViewSize * 2.0 - 1.0, 0.0, 1.0);
    v_color = a_color;
    v_uv0 = a_uv0;
    v_uv1 = a_uv1;
}
)";

const char* kPrelude = R"(#version 300 es
precision highp float;
in vec4 v_color;
in vec2 v_uv0;
in vec2 v_uv1;
out vec4 fragColor;
uniform sampler2D _MainTex;
uniform vec4 _Color;
vec4 baseColor() { return texture(_MainTex, v_uv0) * v_color * _Color; }
)";

// The plain look: texture times vertex colour times the material colour.
const char* kDefault = R"(
void main() { fragColor = baseColor(); }
)";

// Stencil writers: the shape is where the picture's alpha reaches _Cutoff; nothing else is
// drawn, so the stencil takes that shape. Colour is masked off unless _ColorMask says else.
const char* kAlphaClip = R"(
uniform float _Cutoff;
void main() {
    vec4 c = baseColor();
    if (c.a < _Cutoff) discard;
    fragColor = c;
}
)";

// A mask texture's alpha multiplies the picture's alpha.
const char* kTexMask = R"(
uniform sampler2D _MaskTex;
void main() {
    vec4 c = baseColor();
    c.a *= texture(_MaskTex, v_uv0).a;
    fragColor = c;
}
)";

// Inside _MaskArea (left, bottom, right, top, in texture coordinates) the rub texture's
// alpha cuts the picture: rubbed (transparent) pixels of the rub texture show through.
const char* kRubber = R"(
uniform sampler2D _RubberTex;
uniform vec4 _MaskArea;
uniform float _Distance;
void main() {
    vec4 c = baseColor();
    if (v_uv0.x >= _MaskArea.x && v_uv0.x <= _MaskArea.z && v_uv0.y >= _MaskArea.y && v_uv0.y <= _MaskArea.w)
        c.a *= texture(_RubberTex, v_uv0).a;
    fragColor = c;
}
)";

// The picture up to texture coordinate U = _Range.
const char* kScissor = R"(
uniform float _Range;
void main() {
    if (v_uv0.x > _Range) discard;
    fragColor = baseColor();
}
)";

// Outlines: a border _OutlineWidth screen pixels wide along the inside of the picture's
// shape (alpha >= 0.5, texture coordinates outside 0..1 count as outside), drawn in the
// graphic's colour; the picture itself keeps its texture colours. The "bottom" variant
// draws the border only.
const char* kOutlineCommon = R"(
uniform float _OutlineWidth;
float shapeAt(vec2 uv) {
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) return 0.0;
    return texture(_MainTex, uv).a;
}
bool onBorder() {
    vec2 s = (abs(dFdx(v_uv0)) + abs(dFdy(v_uv0))) * _OutlineWidth;
    float m = 1.0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) m = min(m, shapeAt(v_uv0 + vec2(float(i), float(j)) * s));
    return shapeAt(v_uv0) >= 0.5 && m < 0.5;
}
)";
const char* kOutline = R"(
void main() {
    vec4 t = texture(_MainTex, v_uv0);
    if (onBorder()) fragColor = vec4(v_color.rgb * _Color.rgb, v_color.a * _Color.a);
    else fragColor = vec4(t.rgb, t.a * v_color.a * _Color.a);
}
)";
const char* kOutlineBottom = R"(
void main() {
    if (!onBorder()) discard;
    fragColor = vec4(v_color.rgb * _Color.rgb, v_color.a * _Color.a);
}
)";

// Text with emoji: quads that carry atlas coordinates in the second set (not 0, 0) draw that
// square of _EmojiTex untinted (keeping the vertex alpha); other quads are ordinary glyphs.
const char* kEmoji = R"(
uniform sampler2D _EmojiTex;
void main() {
    if (v_uv1 != vec2(0.0)) {
        vec4 e = texture(_EmojiTex, v_uv1);
        fragColor = vec4(e.rgb, e.a * v_color.a * _Color.a);
    } else {
        fragColor = baseColor();
    }
}
)";

// Effects: particles tint their texture by the vertex colour, _TintColor and the material's
// colour (what a template's "color" sets).
const char* kParticle = R"(
uniform vec4 _TintColor;
void main() { fragColor = baseColor() * _TintColor; }
)";

std::vector<std::pair<std::string, Vec4>> Common(std::vector<std::pair<std::string, Vec4>> more = {}) {
    more.insert(more.begin(), {"_Color", {1, 1, 1, 1}});
    return more;
}

const std::vector<ShaderDesc>& Library() {
    static const std::vector<ShaderDesc> shaders = [] {
        const Vec4 one{1, 0, 0, 0};
        const Vec4 half{0.5f, 0, 0, 0};
        const Vec4 white{1, 1, 1, 1};
        std::vector<ShaderDesc> v;
        v.push_back({Material::kDefaultUIShader, kDefault, BlendMode::Alpha, 15, Common()});
        v.push_back({"UI/stencil_mask_bottom", kAlphaClip, BlendMode::Alpha, 0, Common({{"_Cutoff", half}})});
        v.push_back({"UI/stencil_mask", kAlphaClip, BlendMode::Alpha, 0, Common({{"_Cutoff", half}})});
        v.push_back({"UI/ui_tex_mask", kTexMask, BlendMode::Alpha, 15, Common()});
        v.push_back({"UI/rubber", kRubber, BlendMode::Alpha, 15, Common({{"_MaskArea", {0, 0, 1, 1}}})});
        v.push_back({"UI/scissor_rect", kScissor, BlendMode::Alpha, 15, Common({{"_Range", one}})});
        v.push_back({"UI/ui_outline", std::string(kOutlineCommon) + kOutline, BlendMode::Alpha, 15, Common({{"_OutlineWidth", {2, 0, 0, 0}}})});
        v.push_back({"UI/ui_outline_bottom", std::string(kOutlineCommon) + kOutlineBottom, BlendMode::Alpha, 15, Common({{"_OutlineWidth", {2, 0, 0, 0}}})});
        v.push_back({"UI/ui_emoji", kEmoji, BlendMode::Alpha, 15, Common()});
        v.push_back({"UI/Particles/Additive", kParticle, BlendMode::Additive, 15, Common({{"_TintColor", white}})});
        v.push_back({"UI/Particles/Alpha Blended", kParticle, BlendMode::Alpha, 15, Common({{"_TintColor", white}})});
        v.push_back({"Particles/Additive", kParticle, BlendMode::Additive, 15, Common({{"_TintColor", white}})});
        v.push_back({"Particles/Alpha Blended", kParticle, BlendMode::Alpha, 15, Common({{"_TintColor", white}})});
        v.push_back({"Unlit/Texture", kDefault, BlendMode::Opaque, 15, Common()});
        v.push_back({"Unlit/Transparent", kDefault, BlendMode::Alpha, 15, Common()});
        return v;
    }();
    return shaders;
}

} // namespace

const char* ShaderLibrary::VertexSource() { return kVertex; }
const char* ShaderLibrary::FragmentPrelude() { return kPrelude; }

const ShaderDesc* ShaderLibrary::Find(std::string_view name) {
    const auto& lib = Library();
    auto it = std::find_if(lib.begin(), lib.end(), [&](const ShaderDesc& d) { return d.name == name; });
    return it == lib.end() ? nullptr : &*it;
}

std::vector<std::string> ShaderLibrary::Names() {
    std::vector<std::string> names;
    for (const auto& d : Library()) names.push_back(d.name);
    return names;
}

} // namespace velmor::platform
