/*
 * Checks what InitGLES11Caps makes of a live ES 1.1 context and of altered driver answers. A test
 * places a GLCallCounter between the caps code and the driver, overrides a string or an integer,
 * calls Reinit and compares fields of the result or the captured printout. The counter has to
 * exist before Reinit runs, since SetUp has already read the caps once with the driver's own
 * answers. The numbers in the first test hold for the particular driver context it runs on.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLES11Caps.h"

namespace
{
class GLES11Caps : public GLES11DeviceFixture
{
protected:
    // Reads the caps again, under whatever a counter answers.
    const GraphicsCaps& Reinit()
    {
        // Both are reset before the read, so that nothing learned in SetUp or under an earlier
        // counter carries over into this one.
        ResetGraphicsCaps();
        ResetGLExtensionCache();
        // The caps code reports to stdout; capturing it lets the tests search the text and keeps
        // it out of the test log.
        testing::internal::CaptureStdout();
        InitGLES11Caps(GetGraphicsCaps());
        printed = testing::internal::GetCapturedStdout();
        return GetGraphicsCaps();
    }

    // What the last Reinit wrote to stdout, also shown when a search in it fails.
    std::string printed;
};

TEST_F(GLES11Caps, MesaESCMContextYieldsItsCapsWithDXT1RefusedByTheTrialUpload)
{
    // Gives the probe a non-zero renderbuffer binding to restore; with 0 bound, a probe that
    // merely unbinds its own would pass unnoticed.
    gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, s_DepthBuffer);
    GLint framebufferBefore = 0;
    GLint renderbufferBefore = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebufferBefore);
    gGL.GetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbufferBefore);
    GLCallCounter counter;
    const GraphicsCaps& caps = Reinit();
    GLint framebufferAfter = 0;
    GLint renderbufferAfter = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebufferAfter);
    gGL.GetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbufferAfter);
    EXPECT_EQ(framebufferAfter, framebufferBefore) << "the probe rebinds the framebuffer it found";
    EXPECT_EQ(renderbufferAfter, renderbufferBefore);
    // The context knows framebuffers only by their OES names.
    EXPECT_EQ(counter.Count(GLCallCounter::kBindFramebuffer), 0);
    EXPECT_EQ(counter.Count(GLCallCounter::kGenerateMipmap), 0);
    EXPECT_GT(counter.Count(GLCallCounter::kBindFramebufferOES), 0);

    EXPECT_NE(printed.find("Version:  OpenGL ES-CM 1.1"), std::string::npos) << printed;
    EXPECT_EQ(caps.shaderCapsLevel, 6);
    EXPECT_EQ(caps.maxLights, 8);
    EXPECT_EQ(caps.maxTexUnits, 8);
    EXPECT_EQ(caps.maxTexCoords, 2);
    EXPECT_EQ(caps.maxTexImageUnits, 0);
    EXPECT_EQ(caps.maxTextureSize, 16384);
    EXPECT_EQ(caps.maxRenderTextureSize, 16384);
    EXPECT_EQ(caps.maxCubeMapSize, 0);
    EXPECT_TRUE(caps.hasAnisoFilter);
    EXPECT_EQ(caps.maxAnisoLevel, 16);
    EXPECT_TRUE(caps.hasMipLevelBias);
    EXPECT_TRUE(caps.hasMipMaxLevel);
    EXPECT_EQ(caps.npotSupport, 2);
    EXPECT_TRUE(caps.hasBlendSquare);
    EXPECT_TRUE(caps.hasRenderToTexture);
    for (bool off : {caps.hasForwardRendering, caps.hasMultiSample, caps.hasSeparateAlphaBlend, caps.hasBlendMinMax, caps.hasCubemaps,
             caps.has3DTextures, caps.hasRenderToCubemap, caps.hasPackedDepthStencil, caps.hasNativeDepthTexture, caps.hasTwoSidedStencil,
             caps.hasMultiTextureForwardPath, caps.needsMeshDataCopy, caps.screenManagerWorkaround, caps.gles11.isPowerVR})
        EXPECT_FALSE(off);
    // Listed, but the context refuses to make one.
    EXPECT_TRUE(QueryGLExtension("GL_OES_vertex_array_object"));
    EXPECT_FALSE(caps.gles11.hasVertexArrayObject);
    EXPECT_TRUE(caps.gles11.hasDepth24);

    // The extension list offers DXT1, but the context refuses its uploads.
    EXPECT_TRUE(QueryGLExtension("GL_EXT_texture_compression_dxt1"));
    for (int format : {34, 37})
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
    for (int format : {5, 8, 9, 10, 11, 12, 30, 31, 32, 33, 35, 36})
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    for (int format : {0, 4, 5, 6, 7, 9})
        EXPECT_TRUE(caps.supportsRenderTextureFormat[format]) << format;
    for (int format : {1, 2, 3, 8, 10})
        EXPECT_FALSE(caps.supportsRenderTextureFormat[format]) << format;
    // GL keeps an error until someone reads it, so one left over from the refused DXT1 upload
    // would surface here.
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR)) << "the trial's error stays with the trial";
}

TEST_F(GLES11Caps, NoExtensionStringLogsTheFailureAndClearsEveryExtensionFlag)
{
    GLCallCounter counter;
    counter.OverrideString(GL_EXTENSIONS, nullptr);
    const GraphicsCaps& caps = Reinit();
    EXPECT_NE(printed.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos) << printed;
    for (bool flag : {caps.hasAnisoFilter, caps.hasMipLevelBias, caps.hasMipMaxLevel, caps.gles11.hasVertexArrayObject, caps.gles11.hasDepth24})
        EXPECT_FALSE(flag);
    // The same context gave 16 and 2 for these with its real extension string.
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_EQ(caps.npotSupport, 0);
    // Format 34 was supported in the test above, so its absence here shows that it hangs on the
    // extension list, while 37 does not.
    for (int format : {10, 11, 12, 30, 31, 32, 33, 34, 35, 36})
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    EXPECT_TRUE(caps.supportsTextureFormat[37]);
}

TEST_F(GLES11Caps, UnitCountsAreClampedAndUnansweredQueriesTakeTheirFallbacks)
{
    // Pairs of the driver's answer and the expected count: 12 is cut to 8, 0 is raised to 1 and 3
    // passes through.
    const int cases[][2] = {{12, 8}, {0, 1}, {3, 3}};
    for (const auto& c : cases)
    {
        // Lives for one pass only, as the next counter may not be built before this one has put
        // the tables back.
        GLCallCounter counter;
        counter.OverrideInteger(GL_MAX_TEXTURE_UNITS, c[0]);
        EXPECT_EQ(Reinit().maxTexUnits, c[1]) << c[0];
    }
    // Overrides nothing itself. It is here for its destructor, which restores the saved table and
    // so also undoes the replacement made on the next line.
    GLCallCounter counter;
    // Writes nothing to the result, as GL does for a name it does not know, so the values below
    // are the ones the caps code falls back to.
    gGL.GetIntegerv = [](GLenum, GLint*) {};
    const GraphicsCaps& caps = Reinit();
    EXPECT_EQ(caps.maxTexUnits, 2);
    EXPECT_EQ(caps.maxTextureSize, 1024);
    EXPECT_EQ(caps.maxRenderTextureSize, 1024);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
}

TEST_F(GLES11Caps, PowerVRRendererSetsTheFlagTheAlphaTestRuleReads)
{
    // Covers the step from renderer name to flag; what the flag does to the alpha test is checked
    // with the device tests, which set it by hand.
    const struct
    {
        const char* renderer;
        bool powerVR;
    } cases[] = {{"PowerVR SGX 535", true}, {"llvmpipe (LLVM 15.0.6, 256 bits)", false}};
    for (const auto& c : cases)
    {
        GLCallCounter counter;
        counter.OverrideString(GL_RENDERER, c.renderer);
        EXPECT_EQ(Reinit().gles11.isPowerVR, c.powerVR) << c.renderer;
    }
}
}
