/*
 * Starts a windowless OpenGL ES 3 context through EGL and reads its limits. The constructor takes
 * the process-wide display, opened under a lock on first use, then picks a configuration, creates
 * the context and makes it current briefly to query the driver. Afterwards, GL work needs a
 * Current scope on the calling thread. Each failing step on the way to a bound context ends in a
 * RenderError.
 */
#include "platform/render/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <mutex>

namespace velmor::platform {

namespace {

// The process's one surfaceless display, initialised by the first context and kept for the
// life of the process: terminating it unloads the driver, and loading it again for every
// engine costs time and leaks inside the driver on each round.
std::mutex g_DisplayLock;
EGLDisplay g_Display = EGL_NO_DISPLAY;

// Must run straight after the failing call: eglGetError reports this thread's latest EGL call and
// resets the code. EGL_BAD_ALLOC, for example, reads "EGL error 0x3003".
std::string EglReason(const char* step) {
    EGLint e = eglGetError();
    char code[16];
    snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(e));
    return std::string("cannot start the renderer: ") + step + " failed (EGL error " + code + ")";
}

EGLDisplay AcquireDisplay() {
    std::lock_guard lock(g_DisplayLock);
    if (g_Display == EGL_NO_DISPLAY) {
        // Without a display this asks for the client extensions; null means EGL cannot list them,
        // which counts as no surfaceless platform.
        const char* exts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!exts || std::string(exts).find("EGL_MESA_platform_surfaceless") == std::string::npos)
            throw RenderError("cannot start the renderer: EGL offers no surfaceless platform "
                              "(install Mesa's EGL: libegl-mesa0 and libgl1-mesa-dri)");
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) throw RenderError("cannot start the renderer: EGL lacks eglGetPlatformDisplayEXT");
        EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) throw RenderError(EglReason("eglGetPlatformDisplayEXT"));
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) throw RenderError(EglReason("eglInitialize"));
        // Stored only after eglInitialize succeeds, so after a failure the next context tries
        // again from the start.
        g_Display = d;
    }
    return g_Display;
}

} // namespace

GlContext::GlContext() {
    EGLDisplay display = AcquireDisplay();
    try {
        if (!eglBindAPI(EGL_OPENGL_ES_API)) throw RenderError(EglReason("eglBindAPI"));
        const EGLint attrs[] = {EGL_SURFACE_TYPE,  EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                EGL_RED_SIZE,      8,               EGL_GREEN_SIZE,      8,
                                EGL_BLUE_SIZE,     8,               EGL_ALPHA_SIZE,      8,
                                EGL_STENCIL_SIZE,  8,               EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, attrs, &config, 1, &count) || count < 1)
            throw RenderError("cannot start the renderer: no OpenGL ES 3 configuration with 8 stencil bits");
        const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        EGLContext ctx = eglCreateContext(display, config, EGL_NO_CONTEXT, ctxAttrs);
        if (ctx == EGL_NO_CONTEXT) throw RenderError(EglReason("eglCreateContext"));
        // Both handles must be set before the Current below, which reads them.
        m_Display = display;
        m_Context = ctx;
        Current current(*this);
        const GLubyte* name = glGetString(GL_RENDERER);
        m_RendererName = name ? reinterpret_cast<const char*>(name) : "unknown";
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_MaxTextureSize);
        GLint rb = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
        // Pictures are drawn into renderbuffers, so their limit, not the texture limit, bounds the
        // picture size.
        m_MaxPictureSize = rb;
    } catch (...) {
        // The destructor does not run when a constructor throws, so the context is destroyed here.
        // The Current scope has already ended by then.
        if (m_Context) eglDestroyContext(display, m_Context);
        m_Context = nullptr;
        throw;
    }
}

GlContext::~GlContext() {
    eglDestroyContext(m_Display, m_Context);
}

GlContext::Current::Current(GlContext& c) : m_Display(c.m_Display) {
    if (!eglMakeCurrent(c.m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.m_Context))
        throw RenderError(EglReason("eglMakeCurrent"));
}

GlContext::Current::~Current() {
    // Leaves the thread with no context instead of restoring an earlier one, so an inner scope
    // would end the outer one's binding.
    eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace velmor::platform
