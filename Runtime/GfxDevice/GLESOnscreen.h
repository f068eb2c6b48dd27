#pragma once
#include <cstdint>

// The framebuffer the devices bind to draw on-screen frames: the surface's main
// framebuffer, or its multisample one.
void SetOnscreenFramebuffer(uint32_t framebuffer);
uint32_t GetOnscreenFramebuffer();

