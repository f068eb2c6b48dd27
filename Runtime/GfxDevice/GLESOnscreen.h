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
