#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Platform/HostView.h"

// Where presented frames are shown besides the captures (a window).
class PlatformFrameSink
{
public:
    virtual ~PlatformFrameSink() {}
    // Rows bottom first, 4 bytes RGBA a pixel. Any context may be current on return.
    virtual void ShowFrame(int width, int height, const uint8_t* pixels) = 0;
};

// A GL ES context of the host: EGL on Mesa's surfaceless platform, so frames go to
// framebuffer objects whose colour renderbuffer takes its storage from a layer.
// Presenting counts the frame and, with a capture folder set, writes it as PNG.
class PlatformGLContext
{
public:
    // API 2 or 1; null with the reason in error when EGL has no such context.
    static PlatformGLContext* Create(int api, std::string& error);
    ~PlatformGLContext();
    PlatformGLContext(const PlatformGLContext&) = delete;
    PlatformGLContext& operator=(const PlatformGLContext&) = delete;

    int GetAPI() const { return m_API; }
    bool MakeCurrent();
    bool IsCurrent() const;
    static PlatformGLContext* GetCurrent();
    // Null releases the current context.
    static bool SetCurrent(PlatformGLContext* context);

    // Gives the bound renderbuffer storage of the layer's size in pixels (bounds times
    // contents scale, rounded) and colour format; false when it cannot.
    bool RenderbufferStorageFromLayer(const HostGLLayer& layer);
    // The bound renderbuffer gives its layer storage back.
    void ReleaseLayerStorage();
    // Shows the bound renderbuffer when it holds layer storage; false otherwise.
    bool PresentRenderbuffer();
    int GetPresentedFrameCount() const { return m_PresentedFrames; }

    // An extension's entry point; null when the implementation has none.
    static void* GetProcAddress(const char* name);

    // Each presented frame is written there as frame-NNNNN.png (rows top first).
    static void SetCaptureFolder(const std::string& folder);
    // Each presented frame is handed there too; null hands none.
    static void SetFrameSink(PlatformFrameSink* sink);
    // Contexts of a higher API are refused: 2 allows all, 1 only ES 1.1, 0 none.
    static void SetHighestAPI(int api);

    // Framebuffer entry points of this context's API (the OES names on ES 1.1).
    struct FramebufferFunctions
    {
        void (*genFramebuffers)(int, uint32_t*);
        void (*deleteFramebuffers)(int, const uint32_t*);
        void (*bindFramebuffer)(uint32_t, uint32_t);
        void (*genRenderbuffers)(int, uint32_t*);
        void (*deleteRenderbuffers)(int, const uint32_t*);
        void (*bindRenderbuffer)(uint32_t, uint32_t);
        void (*renderbufferStorage)(uint32_t, uint32_t, int, int);
        void (*framebufferRenderbuffer)(uint32_t, uint32_t, uint32_t, uint32_t);
        void (*framebufferTexture2D)(uint32_t, uint32_t, uint32_t, uint32_t, int);
        uint32_t (*checkFramebufferStatus)(uint32_t);
        void (*getIntegerv)(uint32_t, int*);
    };
    const FramebufferFunctions& GetFramebufferFunctions() const { return m_Functions; }

private:
    PlatformGLContext() = default;
    // The layer's pixels, rows bottom first.
    void ReadLayerPixels(std::vector<uint8_t>& pixels);

    void* m_Context = nullptr;
    int m_API = 0;
    FramebufferFunctions m_Functions = {};
    // The renderbuffer that holds layer storage, with its size.
    uint32_t m_LayerRenderbuffer = 0;
    int m_LayerWidth = 0;
    int m_LayerHeight = 0;
    int m_PresentedFrames = 0;
};
