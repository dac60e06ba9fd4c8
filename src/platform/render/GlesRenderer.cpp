/*
 * Turns a DrawList into an RGBA image with OpenGL ES 3. Draw starts the context on first use,
 * sizes an offscreen framebuffer, uploads all vertices at once, merges neighbouring commands into
 * runs and reads the pixels back. For each run, DrawRun gets a program and textures from caches
 * that last as long as the renderer, then sets uniforms, blending and stencil from the material.
 * The caches and GL names belong to one context, so the helpers that touch them need it current.
 * Unknown shaders fall back to the default one, and absent or oversized textures are drawn white.
 */
#include "platform/render/GlesRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/render/ShaderLibrary.h"
#include "platform/render/StencilState.h"

namespace velmor::platform {

// The 11 floats are 3 for position, 4 for colour and 2 for each of the two texture coordinates,
// matching the attributes set up in Start.
static_assert(sizeof(UIVertex) == 11 * sizeof(float), "vertices are uploaded as 11 packed floats");

// A linked program with the uniforms DrawRun must fill. Copies share the GL program id, which is
// how unknown shader names reuse the default program. desc is not owned and must outlive the
// entry.
struct GlesRenderer::Program {
    GLuint id = 0;
    const ShaderDesc* desc = nullptr;
    GLint viewSize = -1;
    struct Uniform {
        std::string name;
        GLenum type;
        GLint location;
        int unit; // texture unit of a sampler
    };
    std::vector<Uniform> uniforms;
};

// The GPU copy of one texture. The weak owner lets the cache notice when the texture is gone
// without keeping it alive; id 0 means no GL texture has been created yet.
struct GlesRenderer::GpuTexture {
    std::weak_ptr<Texture> owner;
    GLuint id = 0;
    uint64_t revision = 0;
};

namespace {

// Returns a shader object that the caller must delete. On failure it is deleted here and the
// driver's log, cut to 2047 characters, goes into the error.
GLuint Compile(GLenum kind, const std::string& source, const std::string& shaderName) {
    GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw RenderError("shader '" + shaderName + "' does not compile: " + log);
    }
    return s;
}

// Values not listed pass the test. Disabled is not expected here, because ApplyStencil returns
// before calling this.
GLenum CompareOf(StencilCompare c) {
    switch (c) {
    case StencilCompare::Never: return GL_NEVER;
    case StencilCompare::Less: return GL_LESS;
    case StencilCompare::Equal: return GL_EQUAL;
    case StencilCompare::LessEqual: return GL_LEQUAL;
    case StencilCompare::Greater: return GL_GREATER;
    case StencilCompare::NotEqual: return GL_NOTEQUAL;
    case StencilCompare::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum OperationOf(StencilOperation o) {
    switch (o) {
    case StencilOperation::Zero: return GL_ZERO;
    case StencilOperation::Replace: return GL_REPLACE;
    case StencilOperation::IncrementSaturate: return GL_INCR;
    case StencilOperation::DecrementSaturate: return GL_DECR;
    case StencilOperation::Invert: return GL_INVERT;
    case StencilOperation::IncrementWrap: return GL_INCR_WRAP;
    case StencilOperation::DecrementWrap: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

void ApplyBlend(BlendMode mode) {
    switch (mode) {
    case BlendMode::Opaque: glDisable(GL_BLEND); break;
    case BlendMode::Alpha:
        glEnable(GL_BLEND);
        // Colour and alpha use separate factors so that coverage adds up: source alpha 0.5 over a
        // stored 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. With the colour factors it would stay at 0.25 +
        // 0.25 = 0.5.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::Additive:
        glEnable(GL_BLEND);
        // Adds the source colour scaled by its alpha and leaves the picture's own alpha unchanged.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
    }
}

void ApplyStencil(const StencilState& s) {
    // The mask holds red in bit 8, green in 4, blue in 2 and alpha in 1, so 15 writes everything
    // and 14 keeps the stored alpha. It is set before the early return because it applies without
    // a stencil test too.
    glColorMask((s.colorMask & 8) != 0, (s.colorMask & 4) != 0, (s.colorMask & 2) != 0, (s.colorMask & 1) != 0);
    if (s.compare == StencilCompare::Disabled) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(CompareOf(s.compare), s.reference, static_cast<GLuint>(s.readMask));
    // No depth buffer is tested: the depth-fail operation never applies.
    glStencilOp(OperationOf(s.failOp), OperationOf(s.passOp), OperationOf(s.passOp));
    glStencilMask(static_cast<GLuint>(s.writeMask));
}

// The shader's own default for a property the material does not set, or a default-built Vec4 if
// the shader names none.
Vec4 DefaultOf(const ShaderDesc& d, const std::string& name) {
    for (const auto& [n, v] : d.defaults)
        if (n == name) return v;
    return {};
}

} // namespace

GlesRenderer::GlesRenderer(Engine& engine) : m_Engine(engine) {}

GlesRenderer::~GlesRenderer() {
    // Without a context no GL object was ever created, so there is nothing to release.
    if (!m_Context) return;
    try {
        GlContext::Current current(*m_Context);
        ReleaseGl();
    } catch (...) {
        // The context is going away; its objects go with it.
    }
}

void GlesRenderer::ReleaseGl() {
    // Collecting the ids in a set deletes each program once; a second glDeleteProgram on the same
    // id would be a GL error.
    std::set<GLuint> programs; // unknown names share the default shader's program
    for (auto& [name, p] : m_Programs) programs.insert(p->id);
    for (GLuint id : programs) glDeleteProgram(id);
    for (auto& [id, t] : m_Textures) glDeleteTextures(1, &t.id);
    glDeleteTextures(1, &m_White);
    glDeleteFramebuffers(1, &m_Framebuffer);
    glDeleteRenderbuffers(1, &m_ColorBuffer);
    glDeleteRenderbuffers(1, &m_StencilBuffer);
    glDeleteBuffers(1, &m_VertexBuffer);
    glDeleteVertexArrays(1, &m_VertexArray);
}

void GlesRenderer::Start() {
    if (m_Context) return;
    // A failed context start is remembered, so later calls report the same reason without going
    // through EGL again.
    if (!m_StartError.empty()) throw RenderError(m_StartError);
    try {
        m_Context = std::make_unique<GlContext>();
    } catch (const RenderError& e) {
        m_StartError = e.what();
        throw;
    }
    GlContext::Current current(*m_Context);
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m_White);
    glBindTexture(GL_TEXTURE_2D, m_White);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenVertexArrays(1, &m_VertexArray);
    glGenBuffers(1, &m_VertexBuffer);
    // The vertex array records the attribute layout and the buffer each attribute reads from. Draw
    // can therefore refill the same buffer for every picture and only bind this array, without
    // describing the layout again.
    glBindVertexArray(m_VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    const GLsizei stride = sizeof(UIVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UIVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UIVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UIVertex, uv0)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UIVertex, uv1)));
}

GlesRenderer::Program& GlesRenderer::ProgramFor(const std::string& shaderName) {
    auto found = m_Programs.find(shaderName);
    if (found != m_Programs.end()) return *found->second;

    const ShaderDesc* desc = ShaderLibrary::Find(shaderName);
    if (!desc) {
        // insert reports true only for a new name, so each unknown shader is logged once.
        if (m_ReportedShaders.insert(shaderName).second)
            m_Engine.Log().Warning("Shader \"" + shaderName + "\" not found: drawing with \"" +
                                   Material::kDefaultUIShader + "\"");
        // Recurses with the default name, which must therefore be in the library. The copy is
        // stored under the unknown name, so the next lookup finds it directly.
        Program& fallback = ProgramFor(Material::kDefaultUIShader);
        m_Programs.emplace(shaderName, std::make_unique<Program>(fallback));
        return *m_Programs.at(shaderName);
    }
    GLuint vs = Compile(GL_VERTEX_SHADER, ShaderLibrary::VertexSource(), desc->name);
    GLuint fs = 0;
    try {
        fs = Compile(GL_FRAGMENT_SHADER, std::string(ShaderLibrary::FragmentPrelude()) + desc->fragment, desc->name);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    auto p = std::make_unique<Program>();
    p->desc = desc;
    p->id = glCreateProgram();
    glAttachShader(p->id, vs);
    glAttachShader(p->id, fs);
    glLinkProgram(p->id);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p->id, sizeof log, nullptr, log);
        glDeleteProgram(p->id);
        throw RenderError("shader '" + desc->name + "' does not link: " + log);
    }
    // glUniform1i below writes to the program in use, so it must be bound before the sampler units
    // are assigned.
    glUseProgram(p->id);
    p->viewSize = glGetUniformLocation(p->id, "u_ViewSize");
    GLint count = 0;
    glGetProgramiv(p->id, GL_ACTIVE_UNIFORMS, &count);
    int units = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p->id, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        // The view size comes from the draw list, not from the material, so DrawRun sets it
        // separately.
        if (std::strcmp(name, "u_ViewSize") == 0) continue;
        Program::Uniform u{name, type, glGetUniformLocation(p->id, name), -1};
        if (type == GL_SAMPLER_2D) {
            // Samplers get units 0, 1, 2 and so on in the order GL lists them. The assignment is
            // stored in the program and needs no repeating per draw.
            u.unit = units++;
            glUniform1i(u.location, u.unit);
        }
        p->uniforms.push_back(std::move(u));
    }
    Program& result = *p;
    m_Programs.emplace(shaderName, std::move(p));
    return result;
}

unsigned GlesRenderer::TextureFor(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->IsDestroyed() || texture->Pixels().rgba.empty()) return m_White;
    const int w = texture->Width(), h = texture->Height();
    if (w > m_Context->MaxTextureSize() || h > m_Context->MaxTextureSize()) {
        if (m_ReportedTextures.insert(texture->Serial()).second)
            m_Engine.Log().Error("Texture \"" + texture->Name() + "\" of " + std::to_string(w) + " x " +
                                 std::to_string(h) + " pixels exceeds the device limit of " +
                                 std::to_string(m_Context->MaxTextureSize()) + " pixels per side: drawn white");
        return m_White;
    }
    // Looked up by serial number; a matching revision means the uploaded pixels are current.
    // Otherwise the same GL texture is filled again. Filter and wrap are set along with the
    // upload, so they too take effect only when the revision changes.
    GpuTexture& gpu = m_Textures[texture->Serial()];
    if (gpu.id && gpu.revision == texture->Revision()) return gpu.id;
    if (!gpu.id) glGenTextures(1, &gpu.id);
    gpu.owner = texture;
    gpu.revision = texture->Revision();
    ++m_Stats.uploads;

    // Texture coordinate (0, 0) is the bottom-left pixel: upload the bottom row first.
    const auto& rgba = texture->Pixels().rgba;
    std::vector<uint8_t> rows(rgba.size());
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(&rows[static_cast<size_t>(y) * stride], &rgba[static_cast<size_t>(h - 1 - y) * stride], stride);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const bool point = texture->Filter() == TextureFilter::Point;
    GLint minFilter = point ? GL_NEAREST : GL_LINEAR;
    // The mipmaps are built from the level just uploaded. A mipmap filter is chosen only when they
    // exist, since a texture lacking levels its filter needs is incomplete and samples as black.
    if (texture->HasMipChain()) {
        glGenerateMipmap(GL_TEXTURE_2D);
        minFilter = point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    const GLint wrap = texture->Wrap() == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return gpu.id;
}

void GlesRenderer::PrepareTarget(int width, int height) {
    if (width < 1 || height < 1 || width > m_Context->MaxPictureSize() || height > m_Context->MaxPictureSize())
        throw RenderError("cannot draw a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels (the device draws 1 to " + std::to_string(m_Context->MaxPictureSize()) +
                          " pixels per side)");
    // Pictures of an unchanged size reuse the storage; Draw clears it each time.
    if (width == m_TargetWidth && height == m_TargetHeight) return;
    if (!m_Framebuffer) {
        glGenFramebuffers(1, &m_Framebuffer);
        glGenRenderbuffers(1, &m_ColorBuffer);
        glGenRenderbuffers(1, &m_StencilBuffer);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, m_ColorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_StencilBuffer);
    // The stencil bits come in a combined format with depth. The depth part goes unused, as Draw
    // turns the depth test off.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ColorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_StencilBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw RenderError("cannot draw a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels: the framebuffer is incomplete");
    m_TargetWidth = width;
    m_TargetHeight = height;
}

// Draws commands [first, last): they share material and texture and adjoin.
void GlesRenderer::DrawRun(const DrawList& list, size_t first, size_t last) {
    const DrawCommand& cmd = list.commands[first];
    const Material& material = *cmd.material;
    Program& p = ProgramFor(material.ShaderName());
    glUseProgram(p.id);
    glUniform2f(p.viewSize, static_cast<float>(list.width), static_cast<float>(list.height));

    // The command's texture wins over the material's own "_MainTex"; if both are null, TextureFor
    // supplies white.
    std::shared_ptr<Texture> main = cmd.mainTexture ? cmd.mainTexture : material.GetTexture("_MainTex");
    // Uniform values stay in the program between draws and materials can share a program, so float
    // and vec4 uniforms are written every time, falling back to the shader's default. Otherwise a
    // value from the previous material would carry over.
    for (const auto& u : p.uniforms) {
        if (u.type == GL_SAMPLER_2D) {
            // The unit is selected first because TextureFor may bind and upload on the active
            // unit.
            glActiveTexture(GL_TEXTURE0 + u.unit);
            glBindTexture(GL_TEXTURE_2D, TextureFor(u.name == "_MainTex" ? main : material.GetTexture(u.name)));
        } else if (u.type == GL_FLOAT) {
            auto it = material.Floats().find(u.name);
            glUniform1f(u.location, it != material.Floats().end() ? it->second : DefaultOf(*p.desc, u.name).x);
        } else if (u.type == GL_FLOAT_VEC4) {
            Vec4 v = DefaultOf(*p.desc, u.name);
            // A colour of this name takes precedence over a vector, and a vector over the shader's
            // default.
            if (auto c = material.Colors().find(u.name); c != material.Colors().end())
                v = {c->second.r, c->second.g, c->second.b, c->second.a};
            else if (auto vv = material.Vectors().find(u.name); vv != material.Vectors().end())
                v = vv->second;
            glUniform4f(u.location, v.x, v.y, v.z, v.w);
        }
    }
    glActiveTexture(GL_TEXTURE0);

    ApplyBlend(p.desc->blend);
    ApplyStencil(ReadStencilState(material, p.desc->colorMask));

    const size_t begin = list.commands[first].firstVertex;
    const DrawCommand& end = list.commands[last - 1];
    // The run spans from its first command's first vertex to its last command's end, cut to the
    // vertices present. Commands starting at 0 and 6 with 6 vertices each give 0 to 12, one call
    // of 12 vertices. An empty span draws nothing and is not counted.
    const size_t stop = std::min(end.firstVertex + end.vertexCount, list.vertices.size());
    if (begin >= stop) return;
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(begin), static_cast<GLsizei>(stop - begin));
    ++m_Stats.drawCalls;
}

Image GlesRenderer::Draw(const DrawList& list) {
    // Must come before the scope below: on first use Start opens and closes its own scope, which
    // would leave this one without a context.
    Start();
    GlContext::Current current(*m_Context);
    m_Stats = {};
    PrepareTarget(list.width, list.height);

    // Forget textures whose owners are gone.
    for (auto it = m_Textures.begin(); it != m_Textures.end();) {
        if (it->second.owner.expired()) {
            // Deleting needs the context current, which is why expired entries are dropped here
            // and not when the texture itself dies.
            glDeleteTextures(1, &it->second.id);
            it = m_Textures.erase(it);
        } else {
            ++it;
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glViewport(0, 0, list.width, list.height);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // glClear obeys the colour and stencil write masks, and the last run of the previous picture
    // may have narrowed them.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(list.clearColor.r, list.clearColor.g, list.clearColor.b, list.clearColor.a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glBindVertexArray(m_VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UIVertex)),
                 list.vertices.data(), GL_STREAM_DRAW);

    const auto& cmds = list.commands;
    for (size_t i = 0; i < cmds.size();) {
        if (!cmds[i].material) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        // A run grows while material and texture stay the same and each command starts where the
        // one before ends. With equal state, (first 0, count 6), (6, 12) and (18, 6) become one
        // run of 24 vertices, while a next command starting at 30 opens a new run. Only neighbours
        // merge, so the drawing order holds.
        while (j < cmds.size() && cmds[j].material == cmds[i].material && cmds[j].mainTexture == cmds[i].mainTexture &&
               cmds[j].firstVertex == cmds[j - 1].firstVertex + cmds[j - 1].vertexCount)
            ++j;
        DrawRun(list, i, j);
        m_Stats.commands += j - i;
        i = j;
    }

    Image out;
    out.width = list.width;
    out.height = list.height;
    std::vector<uint8_t> raw(static_cast<size_t>(list.width) * list.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, list.width, list.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    out.rgba.resize(raw.size());
    const size_t stride = static_cast<size_t>(list.width) * 4;
    // GL returns the bottom row first, while the image stores the top row first. At height 3,
    // output row 0 is copied from raw row 2.
    for (int y = 0; y < list.height; ++y)
        std::memcpy(&out.rgba[static_cast<size_t>(y) * stride],
                    &raw[static_cast<size_t>(list.height - 1 - y) * stride], stride);
    return out;
}

} // namespace velmor::platform
