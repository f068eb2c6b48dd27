#pragma once
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"

// Draws through the device's own fixed-function emulation: the device is the current
// one, the shader runtime is up and the target is cleared black. Positions are clip
// space (every matrix is the identity); the binding feeds position and colour.
class GLES20DrawFixture : public GLES20DeviceFixture
{
protected:
    struct ColoredVertex
    {
        float position[3];
        uint8_t color[4];
    };

    void SetUp() override;
    void TearDown() override;
    void ClearBlack();
    // A rectangle of four vertices from x0 to x1 over the whole height.
    static void WriteRectangle(ColoredVertex* out, float x0, float x1, const uint8_t color[4]);

    ChannelAssigns m_Channels;
};
