#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Classes/iPhone_GlesSupport.h"

namespace
{
uint32_t s_OnscreenFramebuffer = 0;
const EAGLSurfaceDesc* s_OnscreenSurface = nullptr;
}

void SetOnscreenFramebuffer(uint32_t framebuffer)
{
    s_OnscreenFramebuffer = framebuffer;
}

uint32_t GetOnscreenFramebuffer()
{
    return s_OnscreenFramebuffer;
}

void SetOnscreenSurface(const EAGLSurfaceDesc* surface)
{
    s_OnscreenSurface = surface;
}

bool OnscreenNeedsMSAAResolve(uint32_t framebuffer)
{
    return s_OnscreenSurface != nullptr && NeedsMSAAResolve(s_OnscreenSurface, framebuffer);
}
