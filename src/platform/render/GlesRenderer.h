#pragma once
// Draws draw lists into an offscreen picture with OpenGL ES 3 and reads the pixels back.
//
// One per engine (Engine::Service<GlesRenderer>()). Nothing touches EGL or GL until the
// first Draw: a run that never asks for a picture never loads a GL driver. When the
// context cannot be made, that Draw and every later one throw RenderError with the same
// reason.
//
// Drawing: the picture is cleared to the list's colour and its 8-bit stencil to 0; the
// commands are drawn in order, consecutive ones with the same material and texture and
// adjoining vertices in one call; each takes its program from its material's shader (an
// unknown shader name is logged once and drawn with the default shader), its uniforms from
// the material's properties, its blending from the shader and its stencil and colour-mask
// state from the material (StencilState.h). Textures are uploaded when first drawn and
// again after each Apply(). The same build draws the same bytes on every run.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/engine/Engine.h"
#include "platform/io/ImageCodec.h"
#include "platform/render/DrawList.h"
#include "platform/render/GlContext.h"

namespace velmor::platform {

struct ShaderDesc;

class GlesRenderer {
public:
    explicit GlesRenderer(Engine& engine);
    ~GlesRenderer();
    GlesRenderer(const GlesRenderer&) = delete;
    GlesRenderer& operator=(const GlesRenderer&) = delete;

    // The picture, rows top to bottom. Throws RenderError when there is no context or the
    // picture size is outside 1 .. the device limit.
    Image Draw(const DrawList& list);

    struct Stats {
        size_t commands = 0;  // commands drawn
        size_t drawCalls = 0; // GL draw calls after batching
        size_t uploads = 0;   // textures uploaded
    };
    // What the last Draw did.
    const Stats& LastStats() const { return m_Stats; }
    // Whether the context exists (it is made by the first Draw).
    bool Started() const { return m_Context != nullptr; }
    // Why the context could not be made ("" when it was, or was never tried).
    const std::string& StartError() const { return m_StartError; }
    // The GL renderer's name ("" until started).
    std::string DeviceName() const { return m_Context ? m_Context->RendererName() : std::string(); }

private:
    struct Program;
    struct GpuTexture;

    void Start();
    Program& ProgramFor(const std::string& shaderName);
    unsigned TextureFor(const std::shared_ptr<Texture>& texture);
    void PrepareTarget(int width, int height);
    void DrawRun(const DrawList& list, size_t first, size_t last);
    void ReleaseGl();

    Engine& m_Engine;
    std::unique_ptr<GlContext> m_Context;
    std::string m_StartError;
    std::map<std::string, std::unique_ptr<Program>, std::less<>> m_Programs;
    std::set<std::string, std::less<>> m_ReportedShaders;
    std::unordered_map<uint64_t, GpuTexture> m_Textures; // by texture serial
    std::set<uint64_t> m_ReportedTextures;
    unsigned m_White = 0;
    unsigned m_Framebuffer = 0, m_ColorBuffer = 0, m_StencilBuffer = 0;
    int m_TargetWidth = 0, m_TargetHeight = 0;
    unsigned m_VertexArray = 0, m_VertexBuffer = 0;
    Stats m_Stats;
};

} // namespace velmor::platform
