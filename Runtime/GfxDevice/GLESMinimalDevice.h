#pragma once
#include "Runtime/GfxDevice/GfxDevice.h"

// The least device that shows frames: each frame clears the on-screen framebuffer,
// presenting goes to the shell. It draws nothing else yet.
class GLESMinimalDevice : public GfxDevice
{
public:
    // 1 for ES 1.1, 2 for ES 2.0.
    explicit GLESMinimalDevice(int api) : m_API(api) {}

    int GetAPI() const { return m_API; }
    void InvalidateState() override {}
    void BeginFrame() override;
    void EndFrame() override {}
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;
    bool ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba) override;

private:
    int m_API;
};

// Devices for the current GL context.
GfxDevice* CreateGLES20Device();
GfxDevice* CreateGLES11Device();
// The device factory of the player: by the context's API.
GfxDevice* CreateGLESDeviceForAPI(int glesAPI);
