/*
 * Drives the GLES 2.0 device and checks it through pixels read back from the fixture's target,
 * through the state it records, and through the GL calls a GLCallCounter sees. State objects are
 * created from descriptors and then applied; the fixture's DrawTriangle draws with raw GL, so the
 * pixels show which state really reached the driver. The later tests cover textures, matrices,
 * materials, lights and the vectors kept for shaders. Tests get a new device each but share one
 * context, so GL objects can outlive the test that made them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Support/LogCapture.h"

namespace
{
// The alias gives the suite its name; setup and teardown are the fixture's own.
typedef GLES20DeviceFixture GLES20Device;

// The channels are 0 or 1, so they come back from an 8-bit target as exactly 0 or 255.
const float kRed[4] = {1.0F, 0.0F, 0.0F, 1.0F};
const float kGreen[4] = {0.0F, 1.0F, 0.0F, 1.0F};
const float kBlue[4] = {0.0F, 0.0F, 1.0F, 1.0F};
// Covers the whole 16x16 target at depth z, wound clockwise or counter-clockwise on screen.
const float kClockwise[9] = {-1.0F, -1.0F, 0.0F, -1.0F, 3.0F, 0.0F, 3.0F, -1.0F, 0.0F};
// The same corners as kClockwise with the last two swapped, which reverses the winding.
const float kCounterClockwise[9] = {-1.0F, -1.0F, 0.0F, 3.0F, -1.0F, 0.0F, -1.0F, 3.0F, 0.0F};

std::array<uint8_t, 4> Rgba(int r, int g, int b, int a)
{
    return {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}

// Replaces the values at 2, 5 and 8, the z of the three corners, and copies the rest.
void AtDepth(const float in[9], float z, float out[9])
{
    for (int i = 0; i < 9; ++i)
        out[i] = i % 3 == 2 ? z : in[i];
}

TEST_F(GLES20Device, ClearsAndScissoredClearsReadBack)
{
    Device().Clear(kGfxClearColor | kGfxClearDepth, kRed, 1.0F, 0);
    EXPECT_EQ(ReadPixel(0, 0), Rgba(255, 0, 0, 255));
    EXPECT_EQ(ReadPixel(15, 15), Rgba(255, 0, 0, 255));

    // The rectangle covers pixels 4 to 11 on both axes, so 3 and 12 are the first ones outside and
    // must stay red.
    Device().SetScissorRect(4, 4, 8, 8);
    Device().Clear(kGfxClearColor, kBlue, 1.0F, 0);
    EXPECT_EQ(ReadPixel(4, 4), Rgba(0, 0, 255, 255));
    EXPECT_EQ(ReadPixel(11, 11), Rgba(0, 0, 255, 255));
    EXPECT_EQ(ReadPixel(3, 4), Rgba(255, 0, 0, 255));
    EXPECT_EQ(ReadPixel(12, 11), Rgba(255, 0, 0, 255));
    int rect[4] = {};
    Device().GetScissorRect(rect);
    EXPECT_EQ(rect[2], 8);
    EXPECT_TRUE(Device().IsScissorEnabled());

    Device().DisableScissor();
    EXPECT_FALSE(Device().IsScissorEnabled());
    // Pixel (0, 0) lay outside the old rectangle, so green there shows that the GL scissor test is
    // really off.
    Device().Clear(kGfxClearColor, kGreen, 1.0F, 0);
    EXPECT_EQ(ReadPixel(0, 0), Rgba(0, 255, 0, 255));
}

TEST_F(GLES20Device, ClearRestoresTheFullColorMaskAndDepthWrite)
{
    BlendStateDesc redOnly;
    // Sets up a mask that would hold back green, blue and alpha if the clear did not widen it.
    redOnly.renderTargetWriteMask = kColorWriteR;
    Device().SetBlendState(Device().CreateBlendState(redOnly), 0.0F);
    DepthStateDesc noWrite;
    noWrite.depthFunc = kFuncLEqual;
    Device().SetDepthState(Device().CreateDepthState(noWrite));
    const float grey[4] = {0.5F, 0.5F, 0.5F, 1.0F};
    // glClear obeys the colour mask and the depth write flag. The device has to open both first,
    // or only red would change and the depth of 0.25 would be lost.
    Device().Clear(kGfxClearColor | kGfxClearDepth, grey, 0.25F, 0);
    // 0.5 becomes 127.5 of 255 and is rounded to 128.
    EXPECT_EQ(ReadPixel(8, 8), Rgba(128, 128, 128, 255));
    // The depth buffer took 0.25: a triangle at depth 0 (0.5 in the window) fails LEqual.
    Device().SetDepthState(Device().CreateDepthState(noWrite));
    // The default blend state writes all channels, so a triangle that passed the depth test would
    // show as red and could not hide behind the mask.
    Device().SetBlendState(Device().CreateBlendState(BlendStateDesc()), 0.0F);
    DrawTriangle(kClockwise, kRed);
    EXPECT_EQ(ReadPixel(8, 8), Rgba(128, 128, 128, 255));
}

TEST_F(GLES20Device, BlendDepthAndCullStatesShowInThePixels)
{
    Device().Clear(kGfxClearColor | kGfxClearDepth, kBlue, 1.0F, 0);

    BlendStateDesc additive;
    // One times source plus one times destination: red (1, 0, 0) and blue (0, 0, 1) give (1, 0,
    // 1), and the alpha sum of 2 is clamped to 1.
    additive.srcBlend = kBlendOne;
    additive.dstBlend = kBlendOne;
    Device().SetBlendState(Device().CreateBlendState(additive), 0.0F);
    DrawTriangle(kClockwise, kRed);
    EXPECT_EQ(ReadPixel(8, 8), Rgba(255, 0, 255, 255)) << "red added onto blue";

    Device().SetBlendState(Device().CreateBlendState(BlendStateDesc()), 0.0F);
    DepthStateDesc less;
    less.depthWrite = true;
    less.depthFunc = kFuncLess;
    Device().SetDepthState(Device().CreateDepthState(less));
    float nearer[9];
    float farther[9];
    // Clip depth -0.5 is 0.25 in the window and 0.5 is 0.75. The first passes against the cleared
    // 1.0 and stores 0.25, which the second then fails.
    AtDepth(kClockwise, -0.5F, nearer);
    AtDepth(kClockwise, 0.5F, farther);
    DrawTriangle(nearer, kGreen);
    DrawTriangle(farther, kRed);
    EXPECT_EQ(ReadPixel(8, 8), Rgba(0, 255, 0, 255)) << "the farther triangle fails the depth test";

    DepthStateDesc never;
    // GL's own NEVER would reject every fragment. Here the test is off instead, so the farther
    // triangle is drawn over the nearer green one.
    never.depthFunc = kFuncNever;
    Device().SetDepthState(Device().CreateDepthState(never));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "Never switches the test off";
    DrawTriangle(farther, kRed);
    EXPECT_EQ(ReadPixel(8, 8), Rgba(255, 0, 0, 255));
    // A default descriptor asks for no depth test either.
    DepthStateDesc disabled;
    Device().SetDepthState(Device().CreateDepthState(disabled));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

// Cameras build their view with z scaled by -1; a back-culled pass must then drop
// the triangles that wind counter-clockwise on screen and keep the clockwise ones.
TEST_F(GLES20Device, BackCullingUnderAMirroredViewDropsCounterClockwiseTriangles)
{
    Matrix4x4f view;
    // Negating z leaves x and y alone, so the triangles keep their winding on screen; only the
    // handedness of the view changes.
    Matrix4x4SetScale(view, Vector3f(1.0F, 1.0F, -1.0F));
    Device().SetViewMatrix(view.m_Data);
    RasterStateDesc back;
    back.cullMode = kCullBack;
    Device().SetRasterState(Device().CreateRasterState(back));

    const struct
    {
        const float* triangle;
        bool drawn;
    } cases[] = {{kClockwise, true}, {kCounterClockwise, false}};
    for (const auto& c : cases)
    {
        Device().Clear(kGfxClearColor, kBlue, 1.0F, 0);
        DrawTriangle(c.triangle, kRed);
        // A culled triangle leaves the blue of the clear.
        EXPECT_EQ(ReadPixel(8, 8), c.drawn ? Rgba(255, 0, 0, 255) : Rgba(0, 0, 255, 255)) << (c.drawn ? "clockwise" : "counter-clockwise");
    }

    // A mirrored object flips which winding is the front.
    Device().SetNormalizationBackface(0, true);
    Device().Clear(kGfxClearColor, kBlue, 1.0F, 0);
    DrawTriangle(kClockwise, kRed);
    EXPECT_EQ(ReadPixel(8, 8), Rgba(0, 0, 255, 255));
    // And the user's backface mode flips it back.
    Device().SetUserBackfaceMode(true);
    // No clear is needed before this draw: the culled one above left the pixel blue, so red can
    // only come from here.
    DrawTriangle(kClockwise, kRed);
    EXPECT_EQ(ReadPixel(8, 8), Rgba(255, 0, 0, 255));
}

TEST_F(GLES20Device, RepeatedStatesSendNothingUntilInvalidated)
{
    BlendStateDesc alphaBlend;
    alphaBlend.srcBlend = kBlendSrcAlpha;
    alphaBlend.dstBlend = kBlendOneMinusSrcAlpha;
    alphaBlend.alphaTest = kFuncGreater;
    DeviceBlendState* blend = Device().CreateBlendState(alphaBlend);
    DepthStateDesc depthDesc;
    depthDesc.depthWrite = true;
    depthDesc.depthFunc = kFuncLEqual;
    DeviceDepthState* depth = Device().CreateDepthState(depthDesc);
    RasterStateDesc rasterDesc;
    rasterDesc.cullMode = kCullBack;
    // A bias other than zero brings glPolygonOffset into the calls counted after invalidation.
    rasterDesc.depthBias = 1.0F;
    DeviceRasterState* raster = Device().CreateRasterState(rasterDesc);

    // Unit 1 is set before unit 0, so a pass ends with unit 0 active and the next one has to
    // switch units twice.
    auto applyAll = [&] {
        Device().SetBlendState(blend, 0.5F);
        Device().SetDepthState(depth);
        Device().SetRasterState(raster);
        Device().SetTexture(1, 8, kTexDimCUBE);
        Device().SetTexture(0, 7, kTexDim2D);
        Device().SetScissorRect(1, 2, 3, 4);
    };
    GLCallCounter counter;
    applyAll();
    // Kept as the measure for the pass after InvalidateState, which must send exactly as many
    // calls as this first one on a new device.
    const int firstCalls = counter.StateCalls();
    EXPECT_GT(firstCalls, 10) << counter.Describe();
    EXPECT_EQ(counter.Count(GLCallCounter::kBlendFuncSeparate), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kBindTexture), 2);

    // Each unit is made active before its binding is compared, so only a switch back
    // to unit 1 goes out; the same unit again sends nothing.
    counter.Reset();
    applyAll();
    EXPECT_EQ(counter.StateCalls(), 2) << counter.Describe();
    EXPECT_EQ(counter.Count(GLCallCounter::kActiveTexture), 2);
    counter.Reset();
    // Unit 0 is still active from the last pass, so not even a unit switch is due.
    Device().SetTexture(0, 7, kTexDim2D);
    Device().SetBlendState(blend, 0.5F);
    Device().SetDepthState(depth);
    Device().SetScissorRect(1, 2, 3, 4);
    EXPECT_EQ(counter.StateCalls(), 0) << counter.Describe();

    // A new alpha reference re-applies the blend state: recorded, no GL change needed.
    Device().SetBlendState(blend, 0.25F);
    // ES 2.0 has no fixed-function alpha test, so the reference and function live only in the
    // recorded state.
    EXPECT_EQ(Device().GetState().alphaValue, 0.25F);
    EXPECT_EQ(Device().GetState().alphaTest, kFuncGreater);
    EXPECT_EQ(counter.StateCalls(), 0) << counter.Describe();

    // After this nothing recorded may be trusted to match GL, so the same values must all be sent
    // again, one call for each state and one bind for each of the two units.
    Device().InvalidateState();
    counter.Reset();
    applyAll();
    EXPECT_EQ(counter.Count(GLCallCounter::kBlendFuncSeparate), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kDepthFunc), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kDepthMask), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kCullFace), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kPolygonOffset), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kBindTexture), 2);
    EXPECT_EQ(counter.Count(GLCallCounter::kScissor), 1);
    EXPECT_EQ(counter.StateCalls(), firstCalls) << counter.Describe();
}

TEST_F(GLES20Device, NearZeroAlphaTestIsDroppedOnlyWhereTheCapsSayIt)
{
    BlendStateDesc greater;
    greater.alphaTest = kFuncGreater;
    // Created once before the loop: the rows show that the workaround is decided when the state is
    // applied, not when it is created.
    DeviceBlendState* state = Device().CreateBlendState(greater);
    const struct
    {
        bool workaround;
        float reference;
        // The alpha function expected in the recorded state. With the workaround on, 0.005 counts
        // as near zero and the test is dropped, while 0.02 keeps it; with it off, 0.005 is kept
        // too.
        int recorded;
    } cases[] = {{true, 0.005F, kFuncDisabled}, {true, 0.02F, kFuncGreater}, {false, 0.005F, kFuncGreater}};
    for (const auto& c : cases)
    {
        // Edits the shared caps directly; the fixture resets them after the test.
        GetGraphicsCaps().gles20.disableNearZeroAlphaTest = c.workaround;
        Device().SetBlendState(state, c.reference);
        EXPECT_EQ(Device().GetState().alphaTest, c.recorded) << c.workaround << " " << c.reference;
        // Passing through the null state makes the next row apply the state anew instead of as a
        // change from this one.
        Device().SetBlendState(nullptr, 0.0F);
    }
}

TEST_F(GLES20Device, TextureParamsFollowTheFilterAndMipmapRules)
{
    // The offset keeps this name away from the low ones the counter hands out in the shared
    // context.
    const int texture = Device().CreateTextureID() + 1000;
    struct Case
    {
        int filter;
        bool mipmaps;
        GLint mag;
        GLint min;
    };
    // Without mipmaps trilinear falls back to plain linear, since a mipmap filter would leave a
    // texture with a single level incomplete. With them, bilinear takes the nearest level and only
    // trilinear blends between two.
    const Case cases[] = {
        {kTexFilterNearest, false, GL_NEAREST, GL_NEAREST},
        {kTexFilterBilinear, false, GL_LINEAR, GL_LINEAR},
        {kTexFilterTrilinear, false, GL_LINEAR, GL_LINEAR},
        {kTexFilterNearest, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {kTexFilterBilinear, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
        {kTexFilterTrilinear, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const Case& c : cases)
    {
        Device().SetTextureParams(texture, kTexDim2D, c.filter, kTexWrapClamp, 4, c.mipmaps);
        GLint mag = 0;
        GLint min = 0;
        GLint wrap = 0;
        // These queries read the texture bound to the active unit, so they rely on
        // SetTextureParams leaving its texture bound.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        EXPECT_EQ(mag, c.mag) << c.filter << " " << c.mipmaps;
        EXPECT_EQ(min, c.min) << c.filter << " " << c.mipmaps;
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    }
}

// Texture IDs come from a counter, never from glGenTextures: binding such a name
// must create the texture.
TEST_F(GLES20Device, BindingACounterMadeNameCreatesTheTexture)
{
    const GLuint name = GLuint(Device().CreateTextureID() + 5000);
    // glIsTexture answers false for a name until it is first bound, so this shows that the name is
    // still unused.
    EXPECT_FALSE(glIsTexture(name));
    Device().SetTexture(0, int(name), kTexDim2D);
    EXPECT_TRUE(glIsTexture(name));
    const uint8_t texel[4] = {1, 2, 3, 4};
    // Empties GL's error queue, so the check after the upload reports that call alone.
    while (glGetError() != GL_NO_ERROR) {}
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    Device().DeleteTexture(int(name));
    EXPECT_FALSE(glIsTexture(name));
    // If the old name stayed recorded, a later texture with the same number would be taken as
    // already bound and its bind skipped.
    EXPECT_EQ(Device().GetState().textures[0].texID, -1) << "units holding it are reset";
}

TEST_F(GLES20Device, ViewMatrixResetsTheWorldAndWorldViewIsTheirProduct)
{
    Matrix4x4f world;
    Matrix4x4SetTranslate(world, Vector3f(1.0F, 2.0F, 3.0F));
    Device().SetWorldMatrix(world.m_Data);
    Matrix4x4f view;
    Matrix4x4SetScale(view, Vector3f(2.0F, 2.0F, -1.0F));
    Device().SetViewMatrix(view.m_Data);
    // Element 12 is the x translation, which was 1 before the view was set. World matrices must
    // therefore be set after the view.
    EXPECT_EQ(Device().GetWorldMatrix()[12], 0.0F);
    Device().SetWorldMatrix(world.m_Data);
    Matrix4x4f worldView;
    Device().GetWorldViewMatrix(worldView);
    // The view applies to the world's translation: (1 * 2, 2 * 2, 3 * -1).
    EXPECT_EQ(worldView.GetPosition(), Vector3f(2.0F, 4.0F, -3.0F));
    Matrix4x4f projection;
    Matrix4x4SetOrtho(projection, 0.0F, 1.0F, 0.0F, 1.0F, -1.0F, 1.0F);
    Device().SetProjectionMatrix(projection);
    // The x scale of an orthographic projection is 2 / (right - left), here 2 / (1 - 0).
    EXPECT_EQ(Device().GetDeviceProjectionMatrix()[0], 2.0F);
}

TEST_F(GLES20Device, MaterialColourAndFogValuesAreStoredAsTheDeviceUsesThem)
{
    const float ambient[4] = {0.1F, 0.2F, 0.3F, 0.4F};
    const float diffuse[4] = {0.5F, 0.6F, 0.7F, 0.8F};
    // The same array serves as ambient and specular; its alpha of 0.4 is stored as 1 in both,
    // while diffuse keeps its own alpha.
    Device().SetMaterial(ambient, diffuse, ambient, ambient, 2.0F);
    EXPECT_EQ(Device().GetState().matAmbient.a, 1.0F);
    EXPECT_EQ(Device().GetState().matSpecular.a, 1.0F);
    EXPECT_EQ(Device().GetState().matDiffuse.a, 0.8F);
    // 2 is clamped to 1 and multiplied by 128.
    EXPECT_EQ(Device().GetState().matShininess, 128.0F) << "shininess is clamped to 1, then scaled";

    const float overbright[4] = {2.0F, -1.0F, 0.5F, 1.0F};
    Device().SetColor(overbright);
    EXPECT_EQ(Device().GetImmediateColor()[0], 255);
    EXPECT_EQ(Device().GetImmediateColor()[1], 0);
    // 0.5 * 255 is 127.5 and is cut to 127, unlike the clear colour above, which GL rounds to 128.
    EXPECT_EQ(Device().GetImmediateColor()[2], 127);

    FogParams fog;
    fog.mode = kFogLinear;
    fog.density = 0.3F;
    Device().EnableFog(fog);
    // Disabling resets the density along with the mode, so the 0.3 must not survive.
    Device().DisableFog();
    EXPECT_EQ(Device().GetFogParams().mode, kFogDisabled);
    EXPECT_EQ(Device().GetFogParams().density, 0.0F);
}

TEST_F(GLES20Device, ThreeDimensionalTexturesAreRefused)
{
    // The capture must exist before the upload, and the count is asserted first because Last()
    // needs an entry to look at.
    LogCapture log;
    Device().UploadTexture3D(1, nullptr, 0, 4, 4, 4, 4, 1, 0);
    ASSERT_EQ(log.Count("3D textures are not supported by OpenGLES!"), 1);
    EXPECT_EQ(log.Last().file, "Runtime/GfxDevice/opengles20/GfxDeviceGLES20");
}
TEST_F(GLES20Device, LightsReachTheBuiltinVectorsInViewSpace)
{
    Matrix4x4f view;
    // The view moves points by -10 in z, so a light at z 3 is expected at -7. Directions have w 0
    // and are not moved.
    Matrix4x4SetTranslate(view, Vector3f(0.0F, 0.0F, -10.0F));
    Device().SetViewMatrix(view.m_Data);
    const BuiltinShaderParamValues& values = Device().GetBuiltinParamValues();
    // Reads the vector again at each use, so one lambda serves the checks before and after the
    // lights change.
    auto vector = [&](int index) { return values.GetVectorParam(index); };

    // The direction (0, 1, 0) is expected negated in the position vector, with w 0 marking it as
    // directional.
    DeviceLightRecord directional = {Vector4f(0.0F, 1.0F, 0.0F, 0.0F), Vector4f(1.0F, 0.0F, 0.0F, 0.0F), ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F), 10.0F, 0.5F, -1.0F, kLightDirectional};
    DeviceLightRecord point = directional;
    point.type = kLightPoint;
    point.position = Vector4f(1.0F, 2.0F, 3.0F, 1.0F);
    DeviceLightRecord spot = point;
    spot.type = kLightSpot;
    spot.spotAngle = 60.0F;
    spot.spotDirection = Vector4f(0.0F, 0.0F, 1.0F, 0.0F);
    Device().SetLight(0, directional);
    Device().SetLight(1, point);
    Device().SetLight(2, spot);

    // The spot angle is 60 degrees: half of it is 30, or pi / 6, and a quarter is 15, or pi / 12.
    const float cosHalf = std::cos(3.1415927F / 6.0F);
    const float cosQuarter = std::cos(3.1415927F / 12.0F);
    const struct
    {
        int light;
        Vector4f position;
        Vector4f spotDirection;
        // For the spot, x is cos 30 = 0.8660 and y is 1 / (0.9659 - 0.8660), about 10.01. Lights
        // without a cone get -1 and 1 there. z carries the record's 0.5.
        Vector4f attenuation;
    } cases[] = {
        {0, Vector4f(0.0F, -1.0F, 0.0F, 0.0F), Vector4f(0.0F, 0.0F, 1.0F, 0.0F), Vector4f(-1.0F, 1.0F, 0.5F, 0.0F)},
        {1, Vector4f(1.0F, 2.0F, -7.0F, 1.0F), Vector4f(0.0F, 0.0F, 1.0F, 0.0F), Vector4f(-1.0F, 1.0F, 0.5F, 0.0F)},
        {2, Vector4f(1.0F, 2.0F, -7.0F, 1.0F), Vector4f(0.0F, 0.0F, -1.0F, 0.0F), Vector4f(cosHalf, 1.0F / (cosQuarter - cosHalf), 0.5F, 0.0F)},
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(vector(kShaderVecLightPosition0 + c.light)[i], c.position[i], 1e-5F) << c.light << " position " << i;
            EXPECT_NEAR(vector(kShaderVecLightSpotDirection0 + c.light)[i], c.spotDirection[i], 1e-5F) << c.light << " spot " << i;
            EXPECT_NEAR(vector(kShaderVecLightAtten0 + c.light)[i], c.attenuation[i], 1e-4F) << c.light << " attenuation " << i;
        }
        EXPECT_EQ(vector(kShaderVecLightColor0 + c.light), Vector4f(1.0F, 0.5F, 0.25F, 1.0F));
    }
    EXPECT_EQ(Device().GetState().lightType[2], kLightSpot);

    // A copy, so the comparison below is with the value from before the call.
    const Vector4f lastPosition = vector(kShaderVecLightPosition0 + 3);
    // The light vectors have slots 0 to 3, so index 4 must be ignored and not written past them.
    Device().SetLight(4, point);
    EXPECT_EQ(vector(kShaderVecLightPosition0 + 3), lastPosition) << "index 4 changes nothing";

    // The argument is the number of lights to keep: 0 and 1 stay as they were.
    Device().DisableLights(2);
    EXPECT_EQ(Device().GetState().vertexLightCount, 2);
    EXPECT_EQ(vector(kShaderVecLightColor0 + 1), Vector4f(1.0F, 0.5F, 0.25F, 1.0F));
    Device().DisableLights(0);
    EXPECT_EQ(Device().GetState().vertexLightCount, 0);
    for (int light = 0; light < 4; ++light)
    {
        // Unused slots become black with a fixed direction along z, so values of earlier lights do
        // not linger for a shader that reads all four.
        EXPECT_EQ(vector(kShaderVecLightColor0 + light), Vector4f(0.0F, 0.0F, 0.0F, 0.0F)) << light;
        EXPECT_EQ(vector(kShaderVecLightPosition0 + light), Vector4f(0.0F, 0.0F, 1.0F, 0.0F)) << light;
    }
    // Asking to keep more lights than exist records 4, not 9.
    Device().DisableLights(9);
    EXPECT_EQ(Device().GetState().vertexLightCount, 4) << "clamped to the caps' light count";

    const float ambient[4] = {0.1F, 0.2F, 0.3F, 1.0F};
    Device().SetAmbient(ambient);
    EXPECT_EQ(vector(kShaderVecLightModelAmbient), Vector4f(0.1F, 0.2F, 0.3F, 1.0F));
}

TEST_F(GLES20Device, InvalidationResetsTheFixedFunctionVectors)
{
    BuiltinShaderParamValues& values = Device().GetBuiltinParamValues();
    values.SetVectorParam(kShaderVecFFMatDiffuse, Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
    values.SetVectorParam(kShaderVecFFFogParams, Vector4f(3.0F, 3.0F, 3.0F, 3.0F));
    // Index 7 is well past the first slot, so a reset that handled only the first texture unit
    // would fail here.
    values.SetVectorParam(kShaderVecFFTextureEnvColor0 + 7, Vector4f(3.0F, 3.0F, 3.0F, 3.0F));
    Device().InvalidateState();
    // Colours go back to white and the fog and texture environment values to zero. The values set
    // above differ from these, so an untouched vector would show.
    EXPECT_EQ(values.GetVectorParam(kShaderVecFFMatDiffuse), Vector4f(1.0F, 1.0F, 1.0F, 1.0F));
    EXPECT_EQ(values.GetVectorParam(kShaderVecFFColor), Vector4f(1.0F, 1.0F, 1.0F, 1.0F));
    EXPECT_EQ(values.GetVectorParam(kShaderVecFFFogParams), Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
    EXPECT_EQ(values.GetVectorParam(kShaderVecFFTextureEnvColor0 + 7), Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
}
}
