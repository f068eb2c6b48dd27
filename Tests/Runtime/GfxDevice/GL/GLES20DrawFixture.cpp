/*
 * Makes the base fixture's device current and starts the shader runtime on it, then undoes this in
 * reverse, clearing the program caches before the runtime goes and the base teardown runs.
 */
#include "Runtime/GfxDevice/GL/GLES20DrawFixture.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"

void GLES20DrawFixture::SetUp()
{
    GLES20DeviceFixture::SetUp();
    SetGfxDevice(&Device());
    InitShaderRuntime();
    m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    m_Channels.Bind(kShaderChannelColor, kVertexCompColor);
    ClearBlack();
}

void GLES20DrawFixture::TearDown()
{
    ClearFixedFunctionProgramCaches();
    CleanupShaderRuntime();
    SetGfxDevice(nullptr);
    GLES20DeviceFixture::TearDown();
}

void GLES20DrawFixture::ClearBlack()
{
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kGfxClearColor, black, 1.0F, 0);
}

void GLES20DrawFixture::WriteRectangle(ColoredVertex* out, float x0, float x1, const uint8_t color[4])
{
    // With x0 below x1 the corners run counter-clockwise from the bottom left, so indices 0, 1, 2
    // and 0, 2, 3 cover the rectangle.
    const float corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
    for (int i = 0; i < 4; ++i)
        out[i] = ColoredVertex{{corners[i][0], corners[i][1], 0.0F}, {color[0], color[1], color[2], color[3]}};
}
