#pragma once
#include <cstdint>

// The framebuffer the devices bind to draw on-screen frames: the surface's main
// framebuffer, or its multisample one.
void SetOnscreenFramebuffer(uint32_t framebuffer);
uint32_t GetOnscreenFramebuffer();


struct EAGLSurfaceDesc;
// The shell's surface, for the multisample checks of the device; null when none.
void SetOnscreenSurface(const EAGLSurfaceDesc* surface);
// Whether drawing into the framebuffer needs the surface's multisample resolve first.
bool OnscreenNeedsMSAAResolve(uint32_t framebuffer);
// Resolves the surface's multisample buffers into the target framebuffer with the
// given attachments (0 for none); false when there was nothing to resolve.
bool OnscreenResolveMSAA(uint32_t targetFramebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer, uint32_t depthTexture,
    uint32_t depthRenderbuffer);

// The two shell operations behind the functions above. Null restores the shell's own.
struct OnscreenMSAAResolver
{
    bool (*needsResolve)(uint32_t framebuffer);
    bool (*resolve)(uint32_t targetFramebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer, uint32_t depthTexture, uint32_t depthRenderbuffer);
};
void SetOnscreenMSAAResolver(const OnscreenMSAAResolver* resolver);
