#pragma once
#include <cstdint>

struct HostGLLayer;

// The on-screen drawing surface of the GL view: framebuffer, renderbuffers and the
// optional multisample buffers with their resolve.
struct EAGLSurfaceDesc
{
    uint32_t format = 0;
    uint32_t depthFormat = 0;
    uint32_t framebuffer = 0;
    uint32_t renderbuffer = 0;
    uint32_t depthbuffer = 0;
    // 0 and 1 make no multisample buffers.
    int msaaSamples = 0;
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaRenderbuffer = 0;
    uint32_t msaaDepthbuffer = 0;
    float w = 0.0F;
    float h = 0.0F;
    HostGLLayer* eaglLayer = nullptr;
    bool use32bitColor = false;
};

bool IsDiscardSupported();
bool IsMSAASupported();
// Sets both flags from the current context's extensions.
void ProbeGLESExtensions();

void CreateFramebuffer(EAGLSurfaceDesc* surface);
void CreateSurfaceAttachments(EAGLSurfaceDesc* surface);
void DestroyFramebuffer(EAGLSurfaceDesc* surface);
void DestroySurfaceAttachments(EAGLSurfaceDesc* surface);
void PreparePresent(EAGLSurfaceDesc* surface);
void AfterPresent(EAGLSurfaceDesc* surface);

// For the device's screen read-backs and copies; the resolve answers whether it ran.
bool ResolveMSAAFramebuffer(const EAGLSurfaceDesc* surface, uint32_t targetFramebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer,
    uint32_t depthTexture, uint32_t depthRenderbuffer);
bool NeedsMSAAResolve(const EAGLSurfaceDesc* surface, uint32_t framebuffer);

// The default before the first level is loaded, then the quality level's anti-aliasing
// clamped to 0..4.
int GetDesiredMSAASampleCount(int defaultSampleCount);

void CheckGLError(const char* file, int line);
#define GLES_CHK(call) do { call; CheckGLError(__FILE__, __LINE__); } while (0)
