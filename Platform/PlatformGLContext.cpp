/*
 * Runs GL ES 1 and 2 contexts on EGL without a window surface and treats a renderbuffer as the
 * screen. Create makes a context; once it is current, RenderbufferStorageFromLayer sizes the bound
 * renderbuffer from a layer, and PresentRenderbuffer counts a frame and passes its pixels to the
 * capture folder and the frame sink, if set. The current context, capture folder, sink and API
 * limit are shared by all contexts and have no lock, so calls belong on one thread.
 */
#include "Platform/PlatformGLContext.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Platform/PlatformPNG.h"

namespace
{
    std::string s_CaptureFolder;
    PlatformFrameSink* s_FrameSink = nullptr;
    // The highest API that Create accepts; at 1, requests for ES 2 are refused as on a device that
    // lacks it.
    int s_HighestAPI = 2;
    PlatformGLContext* s_Current = nullptr;

    struct Display
    {
        EGLDisplay display = EGL_NO_DISPLAY;
        std::string error;
    };

    const Display& GetDisplay()
    {
        // Runs once, on first use. A failure is kept as well: later calls return the same error
        // without another try.
        static const Display made = [] {
            Display display;
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (getPlatformDisplay == nullptr)
            {
                display.error = "EGL has no platform displays";
                return display;
            }
            EGLDisplay surfaceless = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (surfaceless == EGL_NO_DISPLAY || !eglInitialize(surfaceless, nullptr, nullptr))
            {
                display.error = "EGL has no surfaceless display";
                return display;
            }
            const char* extensions = eglQueryString(surfaceless, EGL_EXTENSIONS);
            // Needed because SetCurrent binds contexts with EGL_NO_SURFACE for both draw and read.
            if (extensions == nullptr || std::string(extensions).find("EGL_KHR_surfaceless_context") == std::string::npos)
            {
                display.error = "EGL cannot make a context current without a surface";
                return display;
            }
            display.display = surfaceless;
            return display;
        }();
        return made;
    }

    // A config of exactly 8 bits per RGBA channel for the API.
    EGLConfig ChooseConfig(EGLDisplay display, int api)
    {
        const EGLint attributes[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
            EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, api == 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT, EGL_NONE};
        EGLint count = 0;
        // The first call only asks how many configs match, to size the list for the second.
        if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0)
            return nullptr;
        std::vector<EGLConfig> configs(size_t(count), nullptr);
        eglChooseConfig(display, attributes, configs.data(), count, &count);
        // EGL treats the requested sizes as minimums and may list deeper formats first, such as 10
        // bits per colour, so the exact sizes are checked here.
        for (EGLConfig config : configs)
        {
            EGLint r = 0, g = 0, b = 0, a = 0;
            eglGetConfigAttrib(display, config, EGL_RED_SIZE, &r);
            eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &g);
            eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &b);
            eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &a);
            if (r == 8 && g == 8 && b == 8 && a == 8)
                return config;
        }
        return nullptr;
    }

    template <typename Function>
    bool Resolve(Function& function, const std::string& name, const char* suffix)
    {
        // Overwrites function even on failure, leaving it null.
        function = reinterpret_cast<Function>(eglGetProcAddress((name + suffix).c_str()));
        return function != nullptr;
    }

    int RoundedPixels(double points, double scale)
    {
        // Rounds to the nearest pixel, halves away from zero: 160.25 points at scale 2 are 320.5,
        // which gives 321.
        return int(std::lround(points * scale));
    }
}

// Returns a context that the caller owns and must delete, or null with the reason in error. The
// new context is not made current.
PlatformGLContext* PlatformGLContext::Create(int api, std::string& error)
{
    if (api != 1 && api != 2)
    {
        error = "no GL ES API " + std::to_string(api);
        return nullptr;
    }
    if (api > s_HighestAPI)
    {
        error = "GL ES " + std::to_string(api) + " contexts are refused";
        return nullptr;
    }
    const Display& display = GetDisplay();
    if (display.display == EGL_NO_DISPLAY)
    {
        error = display.error;
        return nullptr;
    }
    EGLConfig config = ChooseConfig(display.display, api);
    if (config == nullptr || !eglBindAPI(EGL_OPENGL_ES_API))
    {
        error = "EGL has no RGBA8888 config for GL ES " + std::to_string(api);
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, api, EGL_NONE};
    EGLContext context = eglCreateContext(display.display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        error = "EGL made no GL ES " + std::to_string(api) + " context";
        return nullptr;
    }
    PlatformGLContext* made = new PlatformGLContext();
    // Stored before the functions are resolved, so that deleting the object on failure also
    // destroys the EGL context.
    made->m_Context = context;
    made->m_API = api;
    // Framebuffer objects are an extension in ES 1, so their names end in OES there:
    // glGenFramebuffersOES against glGenFramebuffers. glGetIntegerv is core in both and takes no
    // suffix.
    const char* suffix = api == 1 ? "OES" : "";
    FramebufferFunctions& f = made->m_Functions;
    const bool resolved = Resolve(f.genFramebuffers, "glGenFramebuffers", suffix) && Resolve(f.deleteFramebuffers, "glDeleteFramebuffers", suffix)
        && Resolve(f.bindFramebuffer, "glBindFramebuffer", suffix) && Resolve(f.genRenderbuffers, "glGenRenderbuffers", suffix)
        && Resolve(f.deleteRenderbuffers, "glDeleteRenderbuffers", suffix) && Resolve(f.bindRenderbuffer, "glBindRenderbuffer", suffix)
        && Resolve(f.renderbufferStorage, "glRenderbufferStorage", suffix)
        && Resolve(f.framebufferRenderbuffer, "glFramebufferRenderbuffer", suffix)
        && Resolve(f.framebufferTexture2D, "glFramebufferTexture2D", suffix)
        && Resolve(f.checkFramebufferStatus, "glCheckFramebufferStatus", suffix) && Resolve(f.getIntegerv, "glGetIntegerv", "");
    if (!resolved)
    {
        error = "GL ES " + std::to_string(api) + " has no framebuffer objects";
        delete made;
        return nullptr;
    }
    return made;
}

PlatformGLContext::~PlatformGLContext()
{
    // Unbinds first: EGL puts off destroying a context while it is current, and s_Current would be
    // left pointing at a deleted object.
    if (s_Current == this)
        SetCurrent(nullptr);
    if (m_Context != nullptr)
        eglDestroyContext(GetDisplay().display, static_cast<EGLContext>(m_Context));
}

bool PlatformGLContext::MakeCurrent()
{
    return SetCurrent(this);
}

bool PlatformGLContext::IsCurrent() const
{
    return s_Current == this;
}

PlatformGLContext* PlatformGLContext::GetCurrent()
{
    return s_Current;
}

bool PlatformGLContext::SetCurrent(PlatformGLContext* context)
{
    EGLDisplay display = GetDisplay().display;
    // Without a display no context can exist, so clearing the current one succeeds and anything
    // else fails.
    if (display == EGL_NO_DISPLAY)
        return context == nullptr;
    EGLContext egl = context != nullptr ? static_cast<EGLContext>(context->m_Context) : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
        return false;
    // Updated only after EGL agreed, so a failed switch leaves the previous context recorded.
    s_Current = context;
    return true;
}

// Gives storage to whichever renderbuffer is bound, so this context must be current and the buffer
// bound beforehand. False when none is bound, when the layer rounds to no pixels or when GL
// refuses the storage; the remembered layer buffer then stays as it was.
bool PlatformGLContext::RenderbufferStorageFromLayer(const HostGLLayer& layer)
{
    const int width = RoundedPixels(layer.bounds.width, layer.contentsScale);
    const int height = RoundedPixels(layer.bounds.height, layer.contentsScale);
    GLint bound = 0;
    m_Functions.getIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    if (bound == 0 || width <= 0 || height <= 0)
        return false;
    // Clears errors left by earlier calls, so the check below reports the storage call alone.
    while (glGetError() != GL_NO_ERROR) {}
    const GLenum format = layer.colorFormat == kHostColorRGB565 ? GL_RGB565 : GL_RGBA8_OES;
    m_Functions.renderbufferStorage(GL_RENDERBUFFER, format, width, height);
    if (glGetError() != GL_NO_ERROR)
        return false;
    // Remembered with its size: presenting accepts this buffer only, and the readback relies on
    // these dimensions.
    m_LayerRenderbuffer = GLuint(bound);
    m_LayerWidth = width;
    m_LayerHeight = height;
    return true;
}

void PlatformGLContext::ReleaseLayerStorage()
{
    GLint bound = 0;
    m_Functions.getIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    // Forgets the buffer only if it is the bound one. Its GL storage is not freed here, but
    // presenting fails until a layer gives storage again.
    if (bound != 0 && GLuint(bound) == m_LayerRenderbuffer)
        m_LayerRenderbuffer = 0;
}

bool PlatformGLContext::PresentRenderbuffer()
{
    GLint bound = 0;
    m_Functions.getIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    if (bound == 0 || GLuint(bound) != m_LayerRenderbuffer)
        return false;
    glFlush();
    // Raised before the name is built, so a context's first captured frame is /frame-00001.png.
    ++m_PresentedFrames;
    // Reading pixels back makes the CPU wait for the GPU, so it is skipped when nobody takes them.
    if (s_CaptureFolder.empty() && s_FrameSink == nullptr)
        return true;
    std::vector<uint8_t> pixels;
    ReadLayerPixels(pixels);
    if (!s_CaptureFolder.empty())
    {
        char name[32];
        snprintf(name, sizeof(name), "/frame-%05d.png", m_PresentedFrames);
        PlatformWritePNG(s_CaptureFolder + name, m_LayerWidth, m_LayerHeight, pixels.data());
    }
    if (s_FrameSink != nullptr)
    {
        // The pixels live in a local vector, so the pointer is valid only until this function
        // returns.
        s_FrameSink->ShowFrame(m_LayerWidth, m_LayerHeight, pixels.data());
        // The sink draws with a context of its own.
        SetCurrent(this);
    }
    return true;
}

void PlatformGLContext::ReadLayerPixels(std::vector<uint8_t>& pixels)
{
    // The renderbuffer is read through a temporary framebuffer, and the caller's binding is put
    // back afterwards so that drawing can go on unchanged.
    GLint previous = 0;
    m_Functions.getIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    m_Functions.genFramebuffers(1, &framebuffer);
    m_Functions.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_Functions.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_LayerRenderbuffer);
    // Four bytes a pixel even for an RGB565 layer, as the read asks GL for RGBA bytes: 640 by 960
    // takes 2457600 bytes. GL returns the bottom row first.
    pixels.resize(size_t(m_LayerWidth) * size_t(m_LayerHeight) * 4);
    glReadPixels(0, 0, m_LayerWidth, m_LayerHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    m_Functions.bindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    m_Functions.deleteFramebuffers(1, &framebuffer);
}

void* PlatformGLContext::GetProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void PlatformGLContext::SetCaptureFolder(const std::string& folder)
{
    s_CaptureFolder = folder;
}

void PlatformGLContext::SetFrameSink(PlatformFrameSink* sink)
{
    // Only the pointer is kept, so the sink must outlive its use here; null stops the delivery.
    s_FrameSink = sink;
}

void PlatformGLContext::SetHighestAPI(int api)
{
    s_HighestAPI = api;
}
