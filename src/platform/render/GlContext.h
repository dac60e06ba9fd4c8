#pragma once
// An OpenGL ES 3 context through EGL on Mesa's surfaceless platform: no window system, no
// GPU needed (llvmpipe renders in software). Drawing goes into framebuffer objects. The
// EGL display is shared by every context of the process, initialised by the first one and
// kept until the process ends;
// each context is made current only around the work that needs it, so engines on different
// threads do not disturb each other.
#include <stdexcept>
#include <string>

namespace velmor::platform {

// The renderer cannot start, or cannot draw what it was given.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GlContext {
public:
    // Throws RenderError with the reason when EGL or OpenGL ES 3 cannot start.
    GlContext();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Binds the context to the calling thread until the scope ends.
    class Current {
    public:
        explicit Current(GlContext& context);
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        void* m_Display;
    };

    // "llvmpipe (LLVM 15.0.6)" and the like.
    const std::string& RendererName() const { return m_RendererName; }
    int MaxTextureSize() const { return m_MaxTextureSize; }
    int MaxPictureSize() const { return m_MaxPictureSize; }

private:
    void* m_Display = nullptr;
    void* m_Context = nullptr;
    std::string m_RendererName;
    int m_MaxTextureSize = 0;
    int m_MaxPictureSize = 0;
};

} // namespace velmor::platform
