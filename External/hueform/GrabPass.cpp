#include "External/hueform/GrabPass.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

bool IsGrabPassSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasRenderToTexture && caps.npotSupport > 0;
}

void ApplyGrabPass(int32_t)
{
}

void ReleaseGrabTextures()
{
}

void ForgetGrabTextures()
{
}
