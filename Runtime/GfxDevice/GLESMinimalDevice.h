#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"

// The least ES 1.1 device that shows frames: each frame clears the on-screen
// framebuffer, presenting goes to the shell. It draws nothing else yet.
class GLESMinimalDevice : public GfxDevice
{
public:
    GLESMinimalDevice() { m_Renderer = kGfxRendererOpenGLES; }

    void InvalidateState() override {}
    void BeginFrame() override;
    void EndFrame() override {}
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;
    bool ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba) override;
};

GfxDevice* CreateGLES11Device();
// The device factory of the player: by the context's API.
GfxDevice* CreateGLESDeviceForAPI(int glesAPI);
