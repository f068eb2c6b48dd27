#include "Runtime/GfxDevice/GLESOnscreen.h"

namespace
{
uint32_t s_OnscreenFramebuffer = 0;
}

void SetOnscreenFramebuffer(uint32_t framebuffer)
{
    s_OnscreenFramebuffer = framebuffer;
}

uint32_t GetOnscreenFramebuffer()
{
    return s_OnscreenFramebuffer;
}
