/*
 * Checks what InitGLES20Caps makes of the driver's strings, integers and extensions, and which
 * workarounds SetGLES20Workarounds picks. Most tests have a GLCallCounter answer chosen queries
 * and then call Reinit, which empties the cached caps and extensions, reads them again and keeps
 * the printed text. The counter has to be alive while Reinit runs; queries it does not override go
 * to the real driver, which the first test expects to be Mesa's llvmpipe.
 */
#include <gtest/gtest.h>
#include "Platform/PlatformDeviceSettings.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Caps.h"

namespace
{
class GLES20Caps : public GLES20DeviceFixture
{
protected:
    // Reads the caps again, under whatever a counter answers.
    const GraphicsCaps& Reinit()
    {
        // Both resets come before the read; an extension answer cached under the real driver would
        // otherwise hide an overridden GL_EXTENSIONS string.
        ResetGraphicsCaps();
        ResetGLExtensionCache();
        // gtest allows one stdout capture at a time, so it is closed again before Reinit returns.
        testing::internal::CaptureStdout();
        InitGLES20Caps(GetGraphicsCaps());
        printed = testing::internal::GetCapturedStdout();
        // This is the shared caps object, so a reference from an earlier Reinit shows the newest
        // values.
        return GetGraphicsCaps();
    }

    // What the last Reinit wrote to stdout.
    std::string printed;
};

TEST_F(GLES20Caps, MesaYieldsTheRealDriversCaps)
{
    // With a renderbuffer bound, a probe that left the binding at 0 would be noticed.
    glBindRenderbuffer(GL_RENDERBUFFER, s_DepthBuffer);
    GLint framebufferBefore = 0;
    GLint renderbufferBefore = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferBefore);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferBefore);
    const GraphicsCaps& caps = Reinit();
    GLint framebufferAfter = 0;
    GLint renderbufferAfter = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferAfter);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferAfter);
    EXPECT_EQ(framebufferAfter, framebufferBefore) << "the probe rebinds the framebuffer it found";
    EXPECT_EQ(renderbufferAfter, renderbufferBefore);

    // Ties the exact values below to the llvmpipe software renderer; another driver may rightly
    // report others.
    EXPECT_NE(caps.rendererString.find("llvmpipe"), std::string::npos) << caps.rendererString;
    EXPECT_NE(printed.find("Renderer: " + caps.rendererString + "\n"), std::string::npos) << printed;
    EXPECT_EQ(caps.driverVersionString, caps.versionString);
    EXPECT_EQ(caps.shaderCapsLevel, 30);
    EXPECT_EQ(caps.maxLights, 4);
    EXPECT_EQ(caps.maxTexUnits, 8);
    EXPECT_EQ(caps.maxTexImageUnits, 8);
    EXPECT_EQ(caps.maxTexCoords, 8);
    EXPECT_EQ(caps.npotSupport, 2);
    EXPECT_GE(caps.maxRenderTextureSize, 2048);
    EXPECT_TRUE(caps.gles20.hasGLSL);
    EXPECT_GE(caps.gles20.maxVertexAttribs, 16);
    EXPECT_FALSE(caps.hasMultiSample);
    EXPECT_FALSE(caps.gles20.isPowerVR);
    EXPECT_FALSE(caps.gles20.disableNearZeroAlphaTest);

    for (int format : {10, 11, 12, 34})
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
    for (int format : {5, 8, 9, 30, 31, 32, 33, 35, 36, 37})
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    for (int format : {0, 4, 5, 6, 7, 9})
        EXPECT_TRUE(caps.supportsRenderTextureFormat[format]) << format;
    for (int format : {2, 3, 8, 10})
        EXPECT_FALSE(caps.supportsRenderTextureFormat[format]) << format;
    // Entry 1 has no fixed expectation: it must agree with whatever was found for native depth
    // textures.
    EXPECT_EQ(caps.supportsRenderTextureFormat[1], caps.hasNativeDepthTexture);
}

TEST_F(GLES20Caps, UnitCountsAreClampedToOneToEight)
{
    // Pairs of the driver's answer and the expected count: 16 is cut to 8, 0 is raised to 1, and 3
    // passes unchanged.
    const int cases[][2] = {{16, 8}, {0, 1}, {3, 3}};
    for (const auto& c : cases)
    {
        // Created inside the loop, so an override ends with its row.
        GLCallCounter counter;
        counter.OverrideInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, c[0]);
        const GraphicsCaps& caps = Reinit();
        EXPECT_EQ(caps.maxTexUnits, c[1]) << c[0];
        EXPECT_EQ(caps.maxTexImageUnits, c[1]) << c[0];
        EXPECT_EQ(caps.maxTexCoords, c[1]) << c[0];
    }
}

TEST_F(GLES20Caps, RendererStringsPickTheGPUFamilyWorkarounds)
{
    struct Case
    {
        const char* renderer;
        bool powerVR;
        bool noNearZeroAlphaTest;
        bool clientArrays;
    };
    // The hybrid row holds both family names and expects the flags of both, so a match on one name
    // must not end the search for the other.
    const Case cases[] = {
        {"PowerVR SGX 543", true, true, false},
        {"Adreno (TM) 320", false, true, true},
        {"PowerVR Adreno hybrid", true, true, true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false, false},
    };
    for (const Case& c : cases)
    {
        GLCallCounter counter;
        counter.OverrideString(GL_RENDERER, c.renderer);
        const GraphicsCaps& caps = Reinit();
        EXPECT_EQ(caps.rendererString, c.renderer);
        EXPECT_EQ(caps.gles20.isPowerVR, c.powerVR) << c.renderer;
        EXPECT_EQ(caps.gles20.disableNearZeroAlphaTest, c.noNearZeroAlphaTest) << c.renderer;
        EXPECT_EQ(caps.gles20.useClientArraysForDynamicData, c.clientArrays) << c.renderer;
    }
}

TEST_F(GLES20Caps, FullColorMaskOnlyOnGenerationTenBetweenSystems43And50)
{
    struct Case
    {
        int generation;
        const char* version;
        bool needed;
    };
    // 4.3.5 lies inside the range, 5.0 is already outside at the upper end and 4.2 is below it.
    // Generation 9 gets no workaround even with a matching version.
    const Case cases[] = {{10, "4.3.5", true}, {10, "5.0", false}, {10, "4.2", false}, {9, "4.3.5", false}};
    // The system version outlives the test, so it is saved here and put back after the loop; the
    // EXPECT in between does not leave early.
    const std::string systemVersion = PlatformGetSystemVersion();
    for (const Case& c : cases)
    {
        PlatformSetSystemVersion(c.version);
        // A new object for each row keeps a flag set by one row out of the next.
        GraphicsCaps caps;
        SetGLES20Workarounds(caps, c.generation);
        EXPECT_EQ(caps.gles20.needsFullColorMaskWithBlending, c.needed) << c.generation << " " << c.version;
    }
    PlatformSetSystemVersion(systemVersion);
}

TEST_F(GLES20Caps, MissingDriverStringsReadUnknownAndNoExtensionIsFound)
{
    GLCallCounter counter;
    // A null answer is what glGetString gives on failure; the caps code must get through it
    // without an extension list.
    counter.OverrideString(GL_EXTENSIONS, nullptr);
    counter.OverrideString(GL_VENDOR, nullptr);
    const GraphicsCaps& caps = Reinit();
    EXPECT_NE(printed.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos) << printed;
    EXPECT_EQ(caps.vendorString, "<unknown>");
    // Formats 10 and 34 are found with the real extension list in the first test, so their absence
    // here comes from the missing string.
    EXPECT_FALSE(caps.supportsTextureFormat[10]);
    EXPECT_FALSE(caps.supportsTextureFormat[34]);
    EXPECT_EQ(caps.npotSupport, 1);
    EXPECT_FALSE(caps.hasNativeDepthTexture);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[1]);
    EXPECT_FALSE(caps.hasStencilInDepthTexture);
    EXPECT_FALSE(caps.hasPackedDepthStencil);
}
}
