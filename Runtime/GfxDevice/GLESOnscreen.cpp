/*
 * Keeps the on-screen framebuffer name and surface, and routes multisample questions to the shell
 * or to an installed resolver. The setters store bare pointers, so the surface and the resolver
 * must outlive their use here.
 */
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Classes/iPhone_GlesSupport.h"

namespace
{
uint32_t s_OnscreenFramebuffer = 0;
const EAGLSurfaceDesc* s_OnscreenSurface = nullptr;
const OnscreenMSAAResolver* s_Resolver = nullptr;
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
    // An installed resolver takes precedence and is asked even when no surface is set. Without
    // either, the answer is false, and OnscreenResolveMSAA follows the same order.
    if (s_Resolver != nullptr)
        return s_Resolver->needsResolve(framebuffer);
    return s_OnscreenSurface != nullptr && NeedsMSAAResolve(s_OnscreenSurface, framebuffer);
}

bool OnscreenResolveMSAA(uint32_t targetFramebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer, uint32_t depthTexture,
    uint32_t depthRenderbuffer)
{
    if (s_Resolver != nullptr)
        return s_Resolver->resolve(targetFramebuffer, colorTexture, colorRenderbuffer, depthTexture, depthRenderbuffer);
    return s_OnscreenSurface != nullptr
        && ResolveMSAAFramebuffer(s_OnscreenSurface, targetFramebuffer, colorTexture, colorRenderbuffer, depthTexture, depthRenderbuffer);
}

void SetOnscreenMSAAResolver(const OnscreenMSAAResolver* resolver)
{
    s_Resolver = resolver;
}
