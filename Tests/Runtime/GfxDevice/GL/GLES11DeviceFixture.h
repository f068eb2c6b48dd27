#pragma once
#include <gtest/gtest.h>
#include <array>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLFunctions.h"

class PlatformGLContext;

// An ES 1.1 context of the GL layer with a 16x16 RGBA8 framebuffer and a depth
// buffer bound (through the OES entry points), the caps read from it afresh and a
// new ES 1.1 device on top, current as the global device.
class GLES11DeviceFixture : public ::testing::Test
{
protected:
    static const int kSize = 16;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::array<uint8_t, 4> ReadPixel(int x, int y);
    // The whole target, RGBA rows from the bottom up.
    std::vector<uint8_t> ReadTarget();

    GfxDeviceGLES& Device() { return *m_Device; }

    static PlatformGLContext* s_Context;
    static GLuint s_Framebuffer;
    static GLuint s_ColorBuffer;
    static GLuint s_DepthBuffer;
    std::unique_ptr<GfxDeviceGLES> m_Device;
};
