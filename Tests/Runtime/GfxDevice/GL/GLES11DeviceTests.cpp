/*
 * Drives the ES 1.1 device through its own calls and checks the outcome by counted GL calls, by GL
 * state and log messages, and by pixels read from the 16x16 target. GLES11Device adds ready-made
 * state objects and drawing helpers to the shared fixture, and GLES11TexturedFrames adds two known
 * textures and a property sheet for the combiner tests. To measure caching, a test first brings
 * the device into a known state and then creates or resets a counter just before the calls it
 * measures. The last test exercises MatrixStack alone and needs no GL context.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/TexEnv.h"
#include "External/hueform/TextureStage.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/MatrixStack.h"
#include "Tests/Support/CrossDeviceScenes.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GLES11Device : public GLES11DeviceFixture
{
protected:
    void SetUp() override
    {
        // Must run first, because it makes the device that creates the state objects below.
        GLES11DeviceFixture::SetUp();
        DepthStateDesc depth;
        depth.depthFunc = kFuncLEqual;
        depth.depthWrite = true;
        m_Depth = Device().CreateDepthState(depth);
        BlendStateDesc alpha;
        alpha.srcBlend = kBlendSrcAlpha;
        alpha.dstBlend = kBlendOneMinusSrcAlpha;
        // Only the comparison is part of the state object; the reference value comes with each
        // SetBlendState call.
        alpha.alphaTest = kFuncGreater;
        m_Blend = Device().CreateBlendState(alpha);
        RasterStateDesc raster;
        raster.cullMode = kCullBack;
        m_Raster = Device().CreateRasterState(raster);
        m_Stencil = Device().CreateStencilState(StencilStateDesc());
    }

    // One of each kind of set the device caches.
    void SetEverything()
    {
        // The values are the same on each call, so a second run repeats the first exactly and
        // gives a caching device nothing to send.
        Device().SetBlendState(m_Blend, 0.5F);
        Device().SetDepthState(m_Depth);
        Device().SetStencilState(m_Stencil, 1);
        Device().SetRasterState(m_Raster);
        const float color[4] = {0.2F, 0.4F, 0.6F, 0.8F};
        Device().SetColor(color);
        const float zero[4] = {0.1F, 0.2F, 0.3F, 0.0F};
        Device().SetFFLighting(true, false, 0);
        Device().SetMaterial(zero, zero, zero, zero, 0.5F);
        Device().SetAmbient(color);
        DeviceLightRecord light = {};
        light.position = Vector4f(0.0F, 0.0F, 1.0F, 0.0F);
        light.color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
        light.spotAngle = -1.0F;
        Device().SetLight(0, light);
        Device().DisableLights(1);
        FogParams fog;
        fog.mode = kFogLinear;
        fog.start = 1.0F;
        fog.end = 5.0F;
        fog.color = ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F);
        Device().EnableFog(fog);
        Device().SetNormalizationBackface(4, false);
        Device().SetTexture(0, 7, kTexDim2D);
        Device().SetTextureTransform(0, kTexDim2D, kTexGenDisabled, true, nullptr);
        Device().SetTextureBias(0, 0.0F);
        Device().SetScissorRect(0, 0, 8, 8);
        // Runs the preparation a draw would trigger, so that work the device puts off until then
        // is part of the comparison too.
        Device().BeforeDrawCall(false);
    }

    std::array<uint8_t, 4> ClearAndRead(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1.0F};
        // Clears depth along with colour, so tests also use this helper as a plain clear and
        // ignore the pixel it returns, the one at (8, 8).
        Device().Clear(kGfxClearColor | kGfxClearDepth, color, 1.0F, 0);
        return ReadPixel(kSize / 2, kSize / 2);
    }

    // A quad over the whole target at eye depth -z with the given normal and colour.
    void DrawQuad(float z, float nx, float ny, float nz, float normalLength = 1.0F)
    {
        // The corners grow with z to make up for the perspective divide: for z = 2 the corner (1,
        // 1) becomes (2, 2, -2), and division by w = 2 puts it back at (1, 1). That holds under
        // SetPerspective, whose x and y scales are 1. The normal is stretched by normalLength
        // without turning, which lets a test see whether the device normalizes it.
        Device().ImmediateBegin(kPrimitiveQuads);
        Device().ImmediateNormal(nx * normalLength, ny * normalLength, nz * normalLength);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            Device().ImmediateTexCoordAll(c[0] * 0.5F + 0.5F, c[1] * 0.5F + 0.5F, 0.0F);
            Device().ImmediateVertex(c[0] * z, c[1] * z, -z);
        }
        Device().ImmediateEnd();
    }

    // A projection that maps the eye-space square of half size z at depth z onto the target.
    void SetPerspective(float nearZ, float farZ)
    {
        // Elements are stored column by column, so index 11 puts minus the eye z into w. With near
        // 0.5 and far 10, elements 10 and 14 are about -1.105 and -1.053: eye z -0.5 gives -0.5 /
        // 0.5 = -1, and eye z -10 gives 10 / 10 = 1.
        Matrix4x4f projection = Matrix4x4f::identity;
        projection.m_Data[10] = -(farZ + nearZ) / (farZ - nearZ);
        projection.m_Data[11] = -1.0F;
        projection.m_Data[14] = -2.0F * farZ * nearZ / (farZ - nearZ);
        projection.m_Data[15] = 0.0F;
        Device().SetProjectionMatrix(projection);
        Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
    }

    // Made anew by each SetUp from that test's device, so they must not be kept beyond it.
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
};

TEST_F(GLES11Device, RepeatedSetsSendNothingAndInvalidationSendsEverythingAgain)
{
    // Fills the device's cache before the counter exists; the second run is then a pure repeat.
    SetEverything();
    GLCallCounter counter;
    SetEverything();
    EXPECT_EQ(counter.StateCalls(), 0) << counter.Describe();

    // The viewport is never cached.
    Device().SetViewport(0, 0, kSize, kSize);
    EXPECT_EQ(counter.Count(GLCallCounter::kViewport), 1);

    // The counter is reset after the invalidation, so calls that InvalidateState may make itself
    // are not taken for those of SetEverything.
    Device().InvalidateState();
    counter.Reset();
    SetEverything();
    // One or more entry points for each kind of state. The check asks only for more than zero,
    // because how many calls a set takes is not the point here.
    for (GLCallCounter::Entry entry : {GLCallCounter::kBlendFunc, GLCallCounter::kAlphaFunc, GLCallCounter::kDepthFunc, GLCallCounter::kDepthMask,
             GLCallCounter::kStencilFunc, GLCallCounter::kCullFace, GLCallCounter::kPolygonOffset, GLCallCounter::kColor4f, GLCallCounter::kMaterialfv,
             GLCallCounter::kMaterialf, GLCallCounter::kLightModelfv, GLCallCounter::kLightfv, GLCallCounter::kFogx, GLCallCounter::kFogfv,
             GLCallCounter::kBindTexture, GLCallCounter::kScissor, GLCallCounter::kColorMask, GLCallCounter::kTexEnvf, GLCallCounter::kLoadIdentity})
        EXPECT_GT(counter.Count(entry), 0) << entry << ": " << counter.Describe();
    counter.Reset();
    Device().SetViewport(0, 0, kSize, kSize);
    EXPECT_EQ(counter.Count(GLCallCounter::kViewport), 1);
}

TEST_F(GLES11Device, ClearForgetsTheBlendAndDepthObjectsAndDeletingATextureResetsItsUnits)
{
    // The state leaves alpha out of the write mask. GL's clear obeys the write masks, so clearing
    // the whole target means changing them behind the state objects set here.
    BlendStateDesc noAlpha;
    noAlpha.renderTargetWriteMask = kColorWriteR | kColorWriteG | kColorWriteB;
    const DeviceBlendState* blend = Device().CreateBlendState(noAlpha);
    DepthStateDesc readOnly;
    readOnly.depthFunc = kFuncLess;
    const DeviceDepthState* depth = Device().CreateDepthState(readOnly);
    Device().SetBlendState(blend, 0.0F);
    Device().SetDepthState(depth);
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kGfxClearColor | kGfxClearDepth, black, 1.0F, 0);

    GLCallCounter counter;
    // The same objects as before the clear. If the device still took them for current it would
    // send nothing, and later draws would run with the masks the clear left behind.
    Device().SetBlendState(blend, 0.0F);
    Device().SetDepthState(depth);
    EXPECT_EQ(counter.Count(GLCallCounter::kColorMask), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kDepthMask), 1);

    Device().SetTexture(0, 9, kTexDim2D);
    Device().SetTexture(1, 9, kTexDim2D);
    // GL unbinds a deleted texture from the units that hold it. A cache that still remembered 9 on
    // units 0 and 1 would skip both binds below, and the units would stay empty.
    Device().DeleteTexture(9);
    counter.Reset();
    Device().SetTexture(0, 9, kTexDim2D);
    Device().SetTexture(1, 9, kTexDim2D);
    EXPECT_EQ(counter.Count(GLCallCounter::kBindTexture), 2);
}

TEST_F(GLES11Device, BlendFactorsTranslateOrLogWithBlendingOff)
{
    struct Case
    {
        int src, dst, srcAlpha, dstAlpha;
        bool blends;
        // The log entry expected for the case, or null when nothing may be logged.
        const char* message;
    };
    // In the first case the colour factors alone would mean no blending, yet the differing alpha
    // factors keep it on. The next two use factors that ES 1.1 does not accept in that position,
    // destination colour as a destination and source colour as a source, so blending goes off with
    // a message. The last is One and Zero throughout, which turns blending off silently.
    const Case cases[] = {
        {kBlendOne, kBlendZero, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, true, nullptr},
        {kBlendOne, kBlendDstColor, kBlendOne, kBlendZero, false, "Blend mode not supported by OpenGLES! Check destination factor"},
        {kBlendSrcColor, kBlendOne, kBlendOne, kBlendZero, false, "Blend mode not supported by OpenGLES! Check source factor"},
        {kBlendOne, kBlendZero, kBlendOne, kBlendZero, false, nullptr},
    };
    for (const Case& c : cases)
    {
        BlendStateDesc desc;
        desc.srcBlend = c.src;
        desc.dstBlend = c.dst;
        desc.srcBlendAlpha = c.srcAlpha;
        desc.dstBlendAlpha = c.dstAlpha;
        const DeviceBlendState* state = Device().CreateBlendState(desc);
        // Forgets what the previous case set, so that this state is really applied.
        Device().InvalidateState();
        // A new capture per case, so the entry count below covers this case alone.
        LogCapture log;
        Device().SetBlendState(state, 0.0F);
        EXPECT_EQ(gGL.IsEnabled(GL_BLEND) == GL_TRUE, c.blends) << c.src << " " << c.dst;
        // Asserted rather than expected, because the next check reads entry 0.
        ASSERT_EQ(log.Entries().size(), c.message ? 1u : 0u);
        if (c.message)
            EXPECT_EQ(log.Entries()[0].message, c.message);
    }
    // The alpha factors take no part in what GL gets.
    GLint source = 0;
    GLint dest = 0;
    // Only the alpha factors are changed. The colour factors keep their defaults, which are the
    // One and Zero read back below.
    Device().SetBlendState(Device().CreateBlendState([] {
        BlendStateDesc desc;
        desc.srcBlendAlpha = kBlendSrcAlpha;
        desc.dstBlendAlpha = kBlendOneMinusSrcAlpha;
        return desc;
    }()), 0.0F);
    gGL.GetIntegerv(GL_BLEND_SRC, &source);
    gGL.GetIntegerv(GL_BLEND_DST, &dest);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(dest, GL_ZERO);
}

TEST_F(GLES11Device, PowerVRTurnsANearZeroGreaterAlphaTestOff)
{
    // Set after the device was created, which shows that the rule looks at the flag when a state
    // is applied. TearDown resets the caps, so the flag does not reach other tests.
    GetGraphicsCaps().gles11.isPowerVR = true;
    const struct
    {
        // m_Blend tests with Greater. A reference of 0.005 is near enough to zero for the test to
        // be dropped and 0.02 is not, so the limit lies between them.
        float reference;
        bool tested;
    } cases[] = {{0.005F, false}, {0.02F, true}};
    for (const auto& c : cases)
    {
        Device().InvalidateState();
        Device().SetBlendState(m_Blend, c.reference);
        EXPECT_EQ(gGL.IsEnabled(GL_ALPHA_TEST) == GL_TRUE, c.tested) << c.reference;
    }
}

TEST_F(GLES11Device, CombinersDisableUnusedUnitsAndSkipAnUnchangedPairOnlyWhileCaching)
{
    // The sheet has no texture for the stage: the units keep the binds made here.
    Hueform::PropertySheet sheet;
    TextureStage stage;
    stage.textureProperty = FastPropertyName("_StageTex").index;
    // A constant colour is sent whenever the stage is applied.
    stage.hasConstantColor = true;
    // Dot3 colour: the alpha word is cached, not sent.
    stage.colorCombiner = 0x01010600u;
    stage.alphaCombiner = 0x01050004u;
    TextureCombinersHandle* combiners = Device().CreateTextureCombiners(1, &stage, &sheet, false, false);
    ASSERT_NE(combiners, nullptr);

    // Puts a texture on three units although the pass has only one stage, so that units 1 and 2
    // have something to be switched off.
    for (int unit = 0; unit < 3; ++unit)
        Device().SetTexture(unit, 20 + unit, kTexDim2D);
    Device().SetTextureCombiners(combiners, &sheet);
    for (int unit = 0; unit < 3; ++unit)
    {
        // The texture enable belongs to the active unit, so each unit is made active before it is
        // asked.
        gGL.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
        EXPECT_EQ(gGL.IsEnabled(GL_TEXTURE_2D) == GL_TRUE, unit == 0) << unit;
    }
    // Back to the unit of the only stage, since the environment query below also reads the active
    // unit.
    gGL.ActiveTexture(GL_TEXTURE0);
    GLint alphaCombine = 0;
    gGL.GetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, &alphaCombine);
    EXPECT_EQ(alphaCombine, GL_MODULATE) << "GL's initial alpha combiner stays";
    // The device's own record still holds the alpha word, although GL never received it.
    EXPECT_EQ(Device().GetState().textures[0].alphaCombiner, stage.alphaCombiner);

    // The same pair again: applied again unless the render loop caches.
    for (bool caching : {false, true})
    {
        // The constant colour goes out through TexEnvfv on each application, which makes its count
        // tell an applied pair, 1, from a skipped one, 0.
        SetRenderLoopStateCaching(caching);
        GLCallCounter counter;
        Device().SetTextureCombiners(combiners, &sheet);
        EXPECT_EQ(counter.Count(GLCallCounter::kTexEnvfv), caching ? 0 : 1) << caching;
    }
    // A bind outside the combiners makes the next unchanged pair apply again.
    Device().SetTextureParams(31, kTexDim2D, 1, 0, 1, false);
    {
        // Caching is still on from the last pass of the loop, so the bind above is the only reason
        // for the pair to be sent again.
        GLCallCounter counter;
        Device().SetTextureCombiners(combiners, &sheet);
        EXPECT_EQ(counter.Count(GLCallCounter::kTexEnvfv), 1);
    }
    // The switch is global and would otherwise stay on for the tests that follow.
    SetRenderLoopStateCaching(false);
    // The handle is passed so that the device can clear it, as the check after it shows.
    Device().DeleteTextureCombiners(combiners);
    EXPECT_EQ(combiners, nullptr);

    // Passes the device cannot draw: more stages than units, a multiply-add combiner.
    std::vector<TextureStage> many(9, stage);
    // Nine stages are one more than the 8 texture units of this context. A refused pass is
    // reported by a null handle.
    EXPECT_EQ(Device().CreateTextureCombiners(9, many.data(), &sheet, false, false), nullptr);
    TextureStage multiplyAdd = stage;
    multiplyAdd.colorCombiner = 0x0101A100u;
    EXPECT_EQ(Device().CreateTextureCombiners(1, &multiplyAdd, &sheet, false, false), nullptr);
}

TEST_F(GLES11Device, SphereMapMatrixMapsEyeNormalsIntoTheUnitSquare)
{
    Device().SetTexture(0, 3, kTexDim2D);
    Device().SetTextureTransform(0, kTexDim2D, kTexGenSphereMap, true, nullptr);
    Matrix4x4f world = Matrix4x4f::identity;
    // A scale of 2 and a shift of 3 stand in the world matrix to show that neither reaches the
    // texture matrix. Unscaled, element 0 would be 0.5 x 2 = 1 instead of 0.5, and with the shift
    // let through element 12 would no longer be 0.5.
    world.m_Data[0] = world.m_Data[5] = world.m_Data[10] = 2.0F;
    world.m_Data[12] = 3.0F;
    Device().SetWorldMatrix(world.m_Data);
    EXPECT_TRUE(Device().IsNormalRequiredForAnyTexGen());
    Device().BeforeDrawCall(false);
    float matrix[16] = {};
    gGL.GetFloatv(GL_TEXTURE_MATRIX, matrix);
    // An offset of 0.5 with a factor of 0.5 takes a normal component from -1..1 to 0..1: -1 gives
    // 0, 0 gives 0.5 and 1 gives 1.
    EXPECT_FLOAT_EQ(matrix[12], 0.5F);
    EXPECT_FLOAT_EQ(matrix[13], 0.5F);
    EXPECT_FLOAT_EQ(matrix[14], 0.0F);
    // The scale of the world matrix is taken out: a unit normal reaches 0.5 x n.
    EXPECT_FLOAT_EQ(matrix[0], 0.5F);
    // GL's matrix calls act on the current mode, so the device has to return to modelview after
    // loading a texture matrix, or the next world matrix would land in the wrong place.
    GLint mode = 0;
    gGL.GetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(GLES11Device, ImmediateModeDrawsInBatchesOf252Vertices)
{
    // 252 divides by both 3 and 4, so no triangle or quad is split between batches: 300 vertices
    // go out as 252 + 48, giving 100 triangles or 75 quads, counted as 150 triangles. A strip has
    // to repeat its last two vertices at each break. Its 600 vertices go out as 252, 252 and 100,
    // which draw 250 + 250 + 98 = 598 triangles; without the repeats the sum would be 594.
    const struct
    {
        int kind;
        int vertices;
        int drawCalls;
        int primitives;
    } cases[] = {{kPrimitiveTriangles, 300, 2, 100}, {kPrimitiveQuads, 300, 2, 150}, {kPrimitiveTriangleStripDeprecated, 600, 3, 598}};
    for (const auto& c : cases)
    {
        // The counts add up over a frame, so they are cleared for each kind.
        Device().ResetFrameStats();
        Device().ImmediateBegin(c.kind);
        for (int v = 0; v < c.vertices; ++v)
            Device().ImmediateVertex(float(v % 2), float(v / 2) * 0.001F, 0.0F);
        Device().ImmediateEnd();
        const FrameDrawStats& stats = Device().GetFrameStats();
        EXPECT_EQ(stats.drawCalls, c.drawCalls) << c.kind;
        EXPECT_EQ(stats.triangles, c.primitives) << c.kind;
    }
    Device().ResetFrameStats();
    Device().ImmediateBegin(7);
    Device().ImmediateVertex(0, 0, 0);
    Device().ImmediateEnd();
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 0) << "another kind draws nothing";

    LogCapture log;
    Device().ImmediateTexCoord(8, 0.0F, 0.0F, 0.0F);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Invalid unit for texcoord");
}

TEST_F(GLES11Device, ClearsAndScissoredClearsFillTheirRectangles)
{
    // Red covers the whole target first, so that the pixel outside the scissor has a colour to
    // keep.
    EXPECT_EQ(ClearAndRead(1.0F, 0.0F, 0.0F), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Covers columns 0 to 7; of the two pixels read below, x = 2 lies inside and x = 12 outside.
    Device().SetScissorRect(0, 0, kSize / 2, kSize);
    const float green[4] = {0, 1, 0, 1};
    Device().Clear(kGfxClearColor, green, 1.0F, 0);
    Device().DisableScissor();
    EXPECT_EQ(ReadPixel(2, 8), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(12, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(GLES11Device, LitQuadsNormalizeScaledNormalsAsTheTransformTypeAsks)
{
    SetPerspective(0.5F, 10.0F);
    // Ambient light and the other material terms are black, which leaves diffuse times N.L as the
    // whole result.
    const float none[4] = {0, 0, 0, 1};
    const float diffuse[4] = {0.9F, 0.5F, 0.3F, 1.0F};
    Device().SetFFLighting(true, false, 0);
    Device().SetAmbient(none);
    Device().SetMaterial(none, diffuse, none, none, 0.0F);
    DeviceLightRecord light = {};
    // Shining down -z at 36.87 degrees: N.L = 0.8 for the +z normal.
    light.position = Vector4f(-0.6F, 0.0F, -0.8F, 0.0F);
    light.color = ColorRGBAf(1, 1, 1, 1);
    light.spotAngle = -1.0F;
    Device().SetLight(0, light);
    Device().DisableLights(1);
    // Types 4 and 6 bring the normal of length 2 back to length 1, so the factor stays 0.8. Type 0
    // uses it as it comes, which gives 2 x 0.8 = 1.6: red 0.9 x 1.6 = 1.44 is clamped to 255,
    // green 0.5 x 1.6 = 0.8 gives 204 and blue 0.3 x 1.6 = 0.48 gives 122. The last case shows
    // that type 0 is right for a normal that already has unit length.
    const struct
    {
        int transformType;
        float normalLength;
        float factor;
    } cases[] = {{4, 2.0F, 0.8F}, {6, 2.0F, 0.8F}, {0, 2.0F, 1.6F}, {0, 1.0F, 0.8F}};
    for (const auto& c : cases)
    {
        ClearAndRead(0, 0, 0);
        // The matrix is the identity in each case, so only the type passed with it can decide
        // about normalizing.
        Device().SetWorldMatrixAndType(Matrix4x4f::identity.m_Data, c.transformType);
        DrawQuad(2.0F, 0.0F, 0.0F, 1.0F, c.normalLength);
        const std::array<uint8_t, 4> pixel = ReadPixel(kSize / 2, kSize / 2);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], std::round(std::min(diffuse[channel] * c.factor, 1.0F) * 255.0F), 1.0)
                << "type " << c.transformType << " channel " << channel;
    }
}

TEST_F(GLES11Device, LinearFogMixesByEyeDepth)
{
    SetPerspective(0.5F, 10.0F);
    Device().SetFFLighting(false, false, 0);
    FogParams fog;
    fog.mode = kFogLinear;
    fog.start = 1.0F;
    fog.end = 5.0F;
    fog.color = ColorRGBAf(0.0F, 0.0F, 1.0F, 1.0F);
    Device().EnableFog(fog);
    const float white[4] = {1, 1, 1, 1};
    Device().SetColor(white);
    ClearAndRead(0, 0, 0);
    Device().SetColor(white);
    DrawQuad(2.0F, 0.0F, 0.0F, 1.0F);
    // f = (end - z) / (end - start) = 0.75 of the vertex colour.
    const std::array<uint8_t, 4> pixel = ReadPixel(kSize / 2, kSize / 2);
    // The quad lies at z = 2, so f = (5 - 2) / (5 - 1) = 0.75. Red is 0.75 x 255 = 191 because the
    // fog has none, while blue is full in both the white quad and the fog and stays at 255.
    EXPECT_NEAR(pixel[0], 191, 2);
    EXPECT_NEAR(pixel[2], 255, 1);
    // A mode outside 1 to 3 turns fog off.
    fog.mode = 7;
    Device().EnableFog(fog);
    EXPECT_EQ(gGL.IsEnabled(GL_FOG), GL_FALSE);
}

TEST_F(GLES11Device, ShadersCubeAnd3DRequestsLogAndChangeNothing)
{
    LogCapture log;
    // A made-up address that is merely not null. The test relies on the device refusing the
    // program without reading it.
    CompiledPassProgram* program = reinterpret_cast<CompiledPassProgram*>(0x10);
    Device().SetShaders(program, nullptr, nullptr);
    Device().UploadTextureCube(1, nullptr, 0, 0, 4, 4, 1, 0, 0);
    Device().UploadTexture3D(1, nullptr, 0, 4, 4, 4, 4, 1, 0);
    // One entry per refused call, in call order; the size is asserted before the entries are read
    // by index.
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0].message, "Shaders are not supported by OpenGLES!");
    EXPECT_EQ(log.Entries()[1].message, "Cube textures are not supported by OpenGLES!");
    EXPECT_EQ(log.Entries()[2].message, "3D textures are not supported by OpenGLES!");
    EXPECT_FALSE(Device().IsShaderActive());
}

// Values the texture-environment rules give, where the ES 2.0 device is not the reference.
class GLES11TexturedFrames : public GLES11Device
{
protected:
    void SetUp() override
    {
        GLES11Device::SetUp();
        // A 1x1 texture of (0.8, 0.6, 0.2, 1), sampled anywhere.
        const uint8_t texel[4] = {204, 153, 51, 255};
        // Both textures have only level 0, and GL's initial minifying filter wants mipmaps. They
        // are therefore complete only after the loop further down sets the nearest filter with
        // SetTextureParams.
        gGL.BindTexture(GL_TEXTURE_2D, CrossDeviceScenes::kCheckerTexture);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        uint8_t gradient[8 * 8 * 4];
        for (int i = 0; i < 64; ++i)
        {
            // Red holds the column times 32 and green the row times 32, so a pixel names its
            // texel: column 3, row 2 reads (96, 64). Nearest filtering keeps these values unmixed.
            gradient[i * 4 + 0] = uint8_t((i % 8) * 32);
            gradient[i * 4 + 1] = uint8_t((i / 8) * 32);
            gradient[i * 4 + 2] = 0;
            gradient[i * 4 + 3] = 255;
        }
        gGL.BindTexture(GL_TEXTURE_2D, CrossDeviceScenes::kGradientTexture);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, gradient);
        gGL.BindTexture(GL_TEXTURE_2D, 0);
        CrossDeviceScenes::PrepareSheet(m_Sheet);
        CrossDeviceScenes::Identity(Device());
        CrossDeviceScenes::Opaque(Device());
        for (int id : {int(CrossDeviceScenes::kCheckerTexture), int(CrossDeviceScenes::kGradientTexture)})
            Device().SetTextureParams(id, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
        // Starts from black, so a pixel that nothing has drawn is easy to tell from a textured
        // one.
        ClearAndRead(0, 0, 0);
    }
    void TearDown() override
    {
        // The context outlives the test, so the textures are deleted by hand. This happens before
        // the base tear-down, whose error check then covers these calls as well.
        const GLuint names[2] = {CrossDeviceScenes::kCheckerTexture, CrossDeviceScenes::kGradientTexture};
        gGL.DeleteTextures(2, names);
        GLES11Device::TearDown();
    }

    // The same sheet is given both when combiners are created and when they are set.
    Hueform::PropertySheet m_Sheet;
};

TEST_F(GLES11TexturedFrames, AStageSumIsClampedBeforeTheNextStageAndAlphaTestNeverDrawsNothing)
{
    using CrossDeviceScenes::Word;
    // The order matters for the result: the first stage's sum must be cut to 1 before the second
    // stage multiplies it.
    TextureStage stages[2];
    // texture + primary: (0.8 + 0.5, 0.6 + 0.5, 0.2 + 0.5) clamps to (1, 1, 0.7) ...
    stages[0].textureProperty = CrossDeviceScenes::CheckerProperty().index;
    stages[0].colorCombiner = Word(1, 1, 2, 3);
    stages[0].alphaCombiner = Word(1, 5, 0, 4);
    // ... before the constant (0.5) halves it.
    stages[1].textureProperty = CrossDeviceScenes::CheckerProperty().index;
    stages[1].colorCombiner = Word(1, 0, 1, 2);
    stages[1].alphaCombiner = Word(1, 4, 0, 4);
    stages[1].hasConstantColor = true;
    stages[1].constantColor = ShaderVectorValue{0.5F, 0.5F, 0.5F, 1.0F};
    TextureCombinersHandle* combiners = Device().CreateTextureCombiners(2, stages, &m_Sheet, false, false);
    ASSERT_NE(combiners, nullptr);
    Device().SetTextureCombiners(combiners, &m_Sheet);
    const float gray[4] = {0.5F, 0.5F, 0.5F, 1.0F};
    CrossDeviceScenes::Quad(Device(), -1, -1, 1, 1, 0, gray);
    const std::array<uint8_t, 4> pixel = ReadPixel(8, 8);
    // Red is min(1.3, 1) x 0.5 x 255 = 127.5. Without the clamp between the stages it would be
    // 0.65 x 255, about 166. Blue adds up to 0.7, is not clamped and gives about 89.
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], std::lround((51.0F / 255.0F + 0.5F) * 0.5F * 255.0F), 1);

    BlendStateDesc never;
    never.alphaTest = kFuncNever;
    // The quad drawn next is plain white, so a single passing fragment at this pixel would change
    // it to 255; equality with the earlier pixel shows that none did.
    Device().SetBlendState(Device().CreateBlendState(never), 0.0F);
    const float white[4] = {1, 1, 1, 1};
    CrossDeviceScenes::NoTextures(Device());
    CrossDeviceScenes::Quad(Device(), -1, -1, 1, 1, 0, white);
    EXPECT_EQ(ReadPixel(8, 8), pixel) << "a Never alpha test passes no fragment";
    Device().DeleteTextureCombiners(combiners);
}

TEST_F(GLES11TexturedFrames, ImmediateModeFeedsPositionsToAnEyeLinearUnit)
{
    TextureStage stage;
    stage.textureProperty = CrossDeviceScenes::GradientProperty().index;
    stage.colorCombiner = CrossDeviceScenes::Word(1, 1, 0, 0);
    stage.alphaCombiner = CrossDeviceScenes::Word(1, 5, 0, 4);
    TextureCombinersHandle* combiners = Device().CreateTextureCombiners(1, &stage, &m_Sheet, false, false);
    Device().SetTextureCombiners(combiners, &m_Sheet);
    // Eye x and y from -1..1 onto 0..1.
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Each coordinate becomes 0.5 x eye + 0.5, so eye x = -1 samples the left edge of the gradient
    // and eye x = 1 the right edge.
    matrix.m_Data[0] = matrix.m_Data[5] = 0.5F;
    matrix.m_Data[12] = matrix.m_Data[13] = 0.5F;
    Device().SetTextureTransform(0, kTexDim2D, kTexGenEyeLinear, false, matrix.m_Data);
    const float white[4] = {1, 1, 1, 1};
    // The quad's own coordinates, read through the matrix, would land on other texels.
    CrossDeviceScenes::Quad(Device(), -1, -1, 1, 1, 0, white);
    // Two columns from each half of the target, all on pixel row 3. For x = 6 the coordinate is
    // 6.5 / 16 = 0.406, times 8 is 3.25, so column 3 and red 96. The row is 3.5 / 16 x 8 = 1.75,
    // so row 1 and green 32.
    for (int x : {1, 6, 9, 14})
    {
        const std::array<uint8_t, 4> pixel = ReadPixel(x, 3);
        // Pixel x covers eye x (x + 0.5) / 8 - 1, texel column floor of half that times 8.
        const int column = int((float(x) + 0.5F) / float(kSize) * 8.0F);
        EXPECT_EQ(pixel[0], column * 32) << x;
        EXPECT_EQ(pixel[1], int((3.5F / float(kSize)) * 8.0F) * 32) << x;
    }
    Device().DeleteTextureCombiners(combiners);
}

TEST(MatrixStack, RefusesAPushPastSixteenAndAPopOfTheLast)
{
    MatrixStack stack;
    // A new stack already holds one matrix, and that last one cannot be popped.
    EXPECT_FALSE(stack.Pop());
    Matrix4x4f top = Matrix4x4f::identity;
    top.m_Data[12] = 4.0F;
    stack.SetMatrix(top);
    // Starts at 2 because the first entry is there from the beginning: 15 pushes fill the stack to
    // its 16.
    for (int depth = 2; depth <= 16; ++depth)
        EXPECT_TRUE(stack.Push()) << depth;
    // A refused push changes neither the depth nor the top, as the next two checks confirm.
    EXPECT_FALSE(stack.Push());
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_EQ(stack.GetMatrix().m_Data[12], 4.0F) << "a push copies the top";
    // Drops all but one entry and also replaces the matrix in it: element 12 goes from 4 back to
    // the identity's 0.
    stack.Reset();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(stack.GetMatrix().m_Data[12], 0.0F);
}
}
