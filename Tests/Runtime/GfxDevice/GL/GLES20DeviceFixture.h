#pragma once
#include <gtest/gtest.h>
#include <array>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

class PlatformGLContext;

// An ES 2.0 context of the GL layer with a 16x16 RGBA8 framebuffer and a depth
// buffer bound, the caps read from it afresh and a new device on top.
class GLES20DeviceFixture : public ::testing::Test
{
protected:
    static const int kSize = 16;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The context destroyed and a new one made with the same target, as after the
    // system took the old one away: every GL name the device holds is dead.
    static void ReplaceContext();
    void SetUp() override;
    void TearDown() override;

    std::array<uint8_t, 4> ReadPixel(int x, int y);
    // The whole target, RGBA rows from the bottom up.
    std::vector<uint8_t> ReadTarget();
    // The pixels of a read-back whose colour is not black.
    static int CountLitPixels(const std::vector<uint8_t>& rgba);
    // A triangle of the given colour through a raw test program, positions in
    // object space transformed by projection x the device's world-view.
    void DrawTriangle(const float positions[9], const float color[4]);
    // A triangle covering the target at clip depth 0.5 through attribute 0, with
    // whatever program is current.
    void DrawClipSpaceTriangle();

    // A quad over the whole target at depth 0 through the device's immediate mode, in
    // the colour given, for identity matrices.
    void DrawImmediateQuad(float r, float g, float b, float a);

    GfxDeviceGLES20& Device() { return *m_Device; }

    static PlatformGLContext* s_Context;
    static GLuint s_Framebuffer;
    static GLuint s_ColorBuffer;
    static GLuint s_DepthBuffer;
    static GLuint s_Program;
    std::unique_ptr<GfxDeviceGLES20> m_Device;
};
