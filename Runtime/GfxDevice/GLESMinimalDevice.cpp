/*
 * Shows cleared frames on the on-screen framebuffer, and can read pixels back. BeginFrame binds
 * and clears, PresentFrame hands over to the shell.
 */
#include "Runtime/GfxDevice/GLESMinimalDevice.h"
#include <GLES2/gl2.h>
#include "Platform/PlatformGLContext.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Misc/PlayerShell.h"

void GLESMinimalDevice::BeginFrame()
{
    // Without a current context object the bind is skipped and the clear goes to whatever is
    // bound.
    if (PlatformGLContext* context = PlatformGLContext::GetCurrent())
        context->GetFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER, GetOnscreenFramebuffer());
    glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GLESMinimalDevice::PresentFrame()
{
    PresentSurface();
}

void GLESMinimalDevice::FinishRendering()
{
    glFinish();
}

bool GLESMinimalDevice::ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || rgba == nullptr)
        return false;
    // Older errors are drained first, so that the check after the read reports this read alone.
    // The buffer needs width * height * 4 bytes: 16 for 2 x 2 pixels.
    while (glGetError() != GL_NO_ERROR) {}
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return glGetError() == GL_NO_ERROR;
}

GfxDevice* CreateGLES11Device()
{
    return new GLESMinimalDevice();
}

GfxDevice* CreateGLESDeviceForAPI(int glesAPI)
{
    return glesAPI == 1 ? CreateGLES11Device() : CreateGLES20Device();
}
