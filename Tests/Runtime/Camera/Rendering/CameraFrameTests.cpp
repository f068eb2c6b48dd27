/*
 * Drives cameras through a recording frame device and checks what arrives there: clears,
 * projections, builtin values, keywords, messages and filter calls. The fixture prepares a 480 by
 * 320 frame with antialiasing, soft particles and render hooks off, so each test turns on just
 * what it studies. Some tests run a whole RenderCamera, others call one step such as ClearTarget,
 * RenderSkybox, Blit or RenderWithReplacement directly. Image filters are plain callbacks that
 * leave their results in file-wide variables, which have to be reset before the run that is
 * measured.
 */
#include <cmath>
#include <cstring>
#include "FrameDevice.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/CameraFrameSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const char* const kPlainShader = "Shader \"Plain\" { SubShader { Pass { } } }";

int s_FilterRuns = 0;
std::vector<std::string> s_FilterOrder;

// Stands in for a real image filter: it notes the call and leaves source and destination
// untouched. The cast relies on each filter being registered with a component, here a
// FrameMessageProbe.
void CountFilter(Object* component, Object*, Object*)
{
    ++s_FilterRuns;
    s_FilterOrder.push_back(static_cast<Corvid::Component*>(component)->GetGameObject().GetName());
}

class CameraFrameTest : public CameraFrameFixture<testing::Test>
{
protected:
    CameraFrameTest() : device(trace) {}
    void SetUp() override
    {
        SetUpFrame(device, 480, 320);
        // Antialiasing would keep HDR from being used and soft particles would change a keyword,
        // so both start at a known value. The tests about them write to the same quality level.
        QualitySetting& level = quality->GetLevels()[quality->GetCurrentIndex()];
        level.antiAliasing = 0;
        level.softParticles = false;
        s_FilterRuns = 0;
        s_FilterOrder.clear();
        GetCameraRenderHooks() = CameraRenderHooks();
    }
    void TearDown() override
    {
        // The hooks are global and would otherwise stay set for the next test.
        GetCameraRenderHooks() = CameraRenderHooks();
        TearDownFrame();
    }
    Vector4f Builtin(const char* name)
    {
        int index = 0;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return device.GetBuiltinParamValues().GetVectorParam(index);
    }
    // The tolerance grows with the expected value and has a small fixed part for values near zero:
    // 1000 allows an error of about 0.001, while 0 allows 0.000001.
    static void ExpectVector(const Vector4f& expected, const Vector4f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, std::fabs(expected.x) * 1e-6F + 1e-6F);
        EXPECT_NEAR(expected.y, actual.y, std::fabs(expected.y) * 1e-6F + 1e-6F);
        EXPECT_NEAR(expected.z, actual.z, std::fabs(expected.z) * 1e-6F + 1e-6F);
        EXPECT_NEAR(expected.w, actual.w, std::fabs(expected.w) * 1e-6F + 1e-6F);
    }

    std::vector<std::string> trace;
    FrameDevice device;
};

// Builds a float from its exact bit pattern, for results that are compared to the last bit.
// Copying the bytes avoids reading an integer through a float pointer, which the language does not
// allow.
float FromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
}

TEST_F(CameraFrameTest, ClearBitsFollowTheClearFlagsInsideTheRoundedRectangle)
{
    // A skybox clear leaves the color out only when a sky will be drawn over it; without one it
    // clears the same bits as a solid color. For the solid color itself the sky makes no
    // difference.
    const struct
    {
        uint32_t flags;
        bool skyWillDraw;
        int clears;
        uint32_t bits;
    } cases[] = {
        {kClearSkybox, true, 1, kGfxClearDepth | kGfxClearStencil},
        {kClearSkybox, false, 1, kGfxClearColor | kGfxClearDepth | kGfxClearStencil},
        {kClearSolidColor, true, 1, kGfxClearColor | kGfxClearDepth | kGfxClearStencil},
        {kClearDepthOnly, false, 1, kGfxClearDepth | kGfxClearStencil},
        {kClearNothing, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " sky " << c.skyWillDraw);
        device.clears.clear();
        Camera::ClearTarget(c.flags, Rectf(10.4F, 20.6F, 100.0F, 50.0F), ColorRGBAf(0.25F, 0.5F, 0.75F, 1), c.skyWillDraw, 1.0F, 0);
        // Fatal on a mismatch, since the first recorded clear is read below.
        ASSERT_EQ(size_t(c.clears), device.clears.size());
        EXPECT_FALSE(device.IsScissorEnabled()) << "scissoring ends with the clear";
        // Nothing was recorded to look at; the scissor check above still applied.
        if (c.clears == 0)
            continue;
        const FrameDevice::ClearCall& clear = device.clears[0];
        EXPECT_EQ(c.bits, clear.bits);
        EXPECT_TRUE(clear.scissored);
        // 10.4 rounds down to 10 and 20.6 rounds up to 21, while the size stays 100 by 50.
        EXPECT_EQ((std::vector<int>{10, 21, 100, 50}), std::vector<int>(clear.scissor, clear.scissor + 4));
        EXPECT_EQ(0.5F, clear.color[1]);
    }
}

// Which steps of a render run for an enabled or disabled camera, with or without
// the standalone bit, an explicit replacement shader or the camera's own.
TEST_F(CameraFrameTest, PostRenderStepsDependOnEnabledStandaloneAndReplacement)
{
    enum Replacement { kNone, kExplicit, kOwn };
    // A disabled camera loses flares, final filters and GUI but still sends its messages, and the
    // standalone bit brings all three back. A shader passed to the render suppresses all four
    // steps, whereas the camera's own replacement shader costs it only the flares.
    const struct
    {
        const char* name;
        bool enabled;
        int flags;
        Replacement replacement;
        bool messages, flares, finalFilters, gui;
    } cases[] = {
        {"enabled", true, kRenderFlagSetRenderTarget, kNone, true, true, true, true},
        {"disabled", false, kRenderFlagSetRenderTarget, kNone, true, false, false, false},
        {"disabled standalone", false, kRenderFlagSetRenderTarget | kRenderFlagStandalone, kNone, true, true, true, true},
        {"explicit shader", true, kRenderFlagSetRenderTarget, kExplicit, false, false, false, false},
        {"own replacement shader", true, kRenderFlagSetRenderTarget, kOwn, true, false, true, true},
    };
    // Static, so the hook lambdas can count without capturing anything.
    static int s_Flares = 0;
    static int s_GUI = 0;
    GetCameraRenderHooks().renderFlares = [](Camera&) { ++s_Flares; };
    GetCameraRenderHooks().renderGUILayer = [](Camera&, Corvid::Component&) { ++s_GUI; };
    Shader* replacement = MakeShader(kPlainShader);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera(c.name);
        Corvid::GameObject& gameObject = camera->GetGameObject();
        // Serves twice: it records the messages it receives, and it is the component that the
        // filter is registered for.
        FrameMessageProbe* probe = AddComponent<FrameMessageProbe>(gameObject);
        AddComponent<GUILayerStandIn>(gameObject);
        AddComponent<FlareLayerStandIn>(gameObject);
        // The components were added after the object was made, so its record of handled messages
        // is refreshed before rendering.
        gameObject.UpdateMessageMask();
        camera->AddImageFilter(ImageFilter{probe, &CountFilter, false, false});
        camera->SetEnabled(c.enabled);
        // This shader is stored on the camera; the explicit one travels as an argument of
        // RenderCamera instead.
        if (c.replacement == kOwn)
            camera->SetReplacementShader(replacement, "");
        // The counters are shared by all rows, so each row starts again from zero.
        s_Flares = s_GUI = s_FilterRuns = 0;
        RenderCamera(*camera, c.flags, c.replacement == kExplicit ? replacement : nullptr, "");
        const std::vector<std::string> messages = c.messages ? std::vector<std::string>{"OnPreRender", "OnPostRender"} : std::vector<std::string>{};
        EXPECT_EQ(messages, probe->events);
        EXPECT_EQ(c.flares ? 1 : 0, s_Flares);
        EXPECT_EQ(c.finalFilters ? 1 : 0, s_FilterRuns);
        EXPECT_EQ(c.gui ? 1 : 0, s_GUI);
        EXPECT_EQ(0, GetRenderBufferManager().GetTakenCount()) << "every temporary goes back";
        camera->RemoveImageFilter(ImageFilter{probe, &CountFilter, false, false});
    }
}

TEST_F(CameraFrameTest, BuiltinValuesOfTheCamera)
{
    Camera* camera = MakeCamera();
    time->SetTime(10.0);
    // The level starts at time 10 and the clock then moves to 12, so shaders should see 2 seconds.
    // That gives 2/20, 2, 2*2 and 2*3 for _Time, and the sines of 2/8, 2/4, 2/2 and 2 for
    // _SinTime.
    time->ResetTimeSinceLevelLoad();
    time->SetTime(12.0);
    camera->SetupRender(kRenderFlagSetRenderTarget);
    // The last two are 1 + 1/480 and 1 + 1/320.
    ExpectVector(Vector4f(480, 320, 1.0020833F, 1.003125F), Builtin("_ScreenParams"));
    // With near plane 0.3 and far plane 1000, far/near is 3333.3333. The first two values are 1
    // minus that ratio and the ratio itself; the last two are the same divided by the far
    // distance.
    ExpectVector(Vector4f(-3332.3333F, 3333.3333F, -3.3323333F, 3.3333333F), Builtin("_ZBufferParams"));
    ExpectVector(Vector4f(1.0F, 0.3F, 1000.0F, 0.001F), Builtin("_ProjectionParams"));
    ExpectVector(Vector4f(0.1F, 2.0F, 4.0F, 6.0F), Builtin("_Time"));
    ExpectVector(Vector4f(std::sin(0.25F), std::sin(0.5F), std::sin(1.0F), std::sin(2.0F)), Builtin("_SinTime"));
    ExpectVector(Vector4f(0.5F, 0.5F, 0.5F, 0.5F), Builtin("corvid_ColorSpaceGrey"));
    EXPECT_EQ((std::vector<int>{0, 0, 480, 320}), std::vector<int>(device.viewport, device.viewport + 4));

    SetActiveColorSpace(kLinearColorSpace);
    camera->SetupRender(0);
    // The global color space goes back before the checks, so a failure cannot carry it into other
    // tests.
    SetActiveColorSpace(kGammaColorSpace);
    const float grey = GammaToLinear(0.5F);
    // Only the three color channels are decoded; the fourth stays at 0.5.
    ExpectVector(Vector4f(grey, grey, grey, 0.5F), Builtin("corvid_ColorSpaceGrey"));
}

TEST_F(CameraFrameTest, VelocityIsTheMoveSinceTheLastRenderOverTheFrameTime)
{
    Camera* camera = MakeCamera();
    time->SetTime(1.0);
    // The first render gives the camera a position and time to measure from. The second comes 0.5
    // seconds and 5 units later, so the velocity along z is 5 / 0.5 = 10.
    RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5));
    time->SetTime(1.5);
    RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    EXPECT_FLOAT_EQ(10.0F, camera->GetVelocity().z);
}

TEST_F(CameraFrameTest, HDRIsInUseOnlyWithTheFormatAndWithoutAntiAliasing)
{
    // One camera serves all rows, so SetupRender has to decide anew each time. The last row has
    // the format back and is refused for its 2 samples alone.
    Camera* camera = MakeCamera();
    const struct
    {
        bool formatSupported;
        int antiAliasing;
        bool inUse;
    } cases[] = {{true, 0, true}, {false, 0, false}, {true, 2, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.formatSupported << " " << c.antiAliasing);
        GetGraphicsCaps().supportsRenderTextureFormat[device.GetDefaultHDRRTFormat()] = c.formatSupported;
        quality->GetLevels()[quality->GetCurrentIndex()].antiAliasing = c.antiAliasing;
        camera->SetupRender(0);
        EXPECT_EQ(c.inUse, camera->GetUsingHDR());
    }
}

// A depth texture is drawn (cleared white, the depth-normals one in (0.5, 0.5, 1))
// only with its mode bit, the depth format, shader level 20 and its shader.
TEST_F(CameraFrameTest, DepthTexturesNeedTheirModeFormatShaderLevelAndShader)
{
    // The soft particle keyword needs the quality setting, the depth mode bit, the depth format
    // and the shader level, but not the depth shader: the first row draws no depth texture and
    // still expects the keyword. A depth-normals texture alone does not turn it on. Shader level
    // 20 is enough and 10 is not.
    const struct
    {
        const char* name;
        int mode;
        bool depthFormat;
        int shaderLevel;
        bool shaders;
        bool soft;
        int depthClears, normalsClears;
        bool softKeyword;
    } cases[] = {
        {"shaders missing", kDepthTexDepthBit | kDepthTexDepthNormalsBit, true, 30, false, true, 0, 0, true},
        {"depth", kDepthTexDepthBit, true, 20, true, false, 1, 0, false},
        {"both with soft particles", kDepthTexDepthBit | kDepthTexDepthNormalsBit, true, 30, true, true, 1, 1, true},
        {"normals only with soft particles", kDepthTexDepthNormalsBit, true, 30, true, true, 0, 1, false},
        {"no mode", 0, true, 30, true, true, 0, 0, false},
        {"no depth format", kDepthTexDepthBit, false, 30, true, true, 0, 0, false},
        {"shader level 10", kDepthTexDepthBit, true, 10, true, true, 0, 0, false},
    };
    const std::string tagged = " { SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { } } }";
    Shader* depth = MakeShader("Shader \"Hidden/Camera-DepthTexture\"" + tagged);
    Shader* normals = MakeShader("Shader \"Hidden/Camera-DepthNormalTexture\"" + tagged);
    const int softParticles = GetShaderKeywordIndex("SOFTPARTICLES_ON");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The missing case comes first: the mapper cannot forget a shader.
        if (c.shaders && mapper->LookupShaderByName("Hidden/Camera-DepthTexture") == nullptr)
        {
            mapper->AddShader(depth->GetInstanceID(), "Hidden/Camera-DepthTexture");
            mapper->AddShader(normals->GetInstanceID(), "Hidden/Camera-DepthNormalTexture");
        }
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatDepth] = c.depthFormat;
        GetGraphicsCaps().shaderCapsLevel = c.shaderLevel;
        quality->GetLevels()[quality->GetCurrentIndex()].softParticles = c.soft;
        Camera* camera = MakeCamera(c.name);
        camera->SetDepthTextureMode(c.mode);
        // Drops the clears of earlier rows, so that only this render is counted.
        device.clears.clear();
        RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
        int depthClears = 0;
        int normalsClears = 0;
        for (const FrameDevice::ClearCall& clear : device.clears)
        {
            // Camera clears go through a scissor rectangle, as the ClearTarget test shows, so an
            // unscissored clear with these bits points to a depth texture.
            const bool whole = clear.bits == 7 && !clear.scissored;
            // Both kinds have blue at 1, so red tells them apart: 1 for depth, 0.5 for
            // depth-normals.
            depthClears += whole && clear.color[0] == 1.0F && clear.color[2] == 1.0F;
            normalsClears += whole && clear.color[0] == 0.5F && clear.color[2] == 1.0F;
        }
        EXPECT_EQ(c.depthClears, depthClears);
        EXPECT_EQ(c.normalsClears, normalsClears);
        EXPECT_EQ(c.softKeyword, GetGlobalShaderKeywords().IsEnabled(softParticles));
        // Even the rows that drew a depth texture must not leave the camera holding it once the
        // render is over.
        EXPECT_EQ(nullptr, camera->GetDepthTexture());
        EXPECT_EQ(0, GetRenderBufferManager().GetTakenCount());
    }
}

TEST_F(CameraFrameTest, ASkyComponentGivesItsMaterialOnlyWhenEnabledAndSet)
{
    Corvid::Material* settingsSky = MakeMaterial(MakeShader(kPlainShader));
    Corvid::Material* ownSky = MakeMaterial(MakeShader(kPlainShader));
    // The fallback for each row whose camera has no usable sky of its own.
    renderSettings->SetSkyboxMaterial(settingsSky);
    // The disabled row does have a material, so being disabled is the only reason for it to be
    // passed over. The last row is the reverse: enabled, but with nothing to give.
    const struct
    {
        const char* name;
        bool component, enabled, material;
        bool own;
    } cases[] = {
        {"no sky component", false, false, false, false},
        {"enabled with a material", true, true, true, true},
        {"disabled", true, false, true, false},
        {"enabled without a material", true, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera(c.name);
        if (c.component)
        {
            SkyStandIn* sky = AddComponent<SkyStandIn>(camera->GetGameObject());
            sky->SetEnabled(c.enabled);
            if (c.material)
                sky->material = ownSky;
        }
        EXPECT_EQ(c.own ? ownSky : settingsSky, camera->GetSkyboxMaterial());
    }
}

TEST_F(CameraFrameTest, SkyWithFivePassesIsACubeMapSkyJustInsideTheFarPlane)
{
    Camera* camera = MakeCamera();
    camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    Shader* five = MakeShader("Shader \"Five\" { SubShader { Pass { } Pass { } Pass { } Pass { } Pass { } } }");
    RenderSkybox(MakeMaterial(five), *camera);
    ASSERT_EQ(5u, device.immediateProjections.size());
    // Each pass draws a cube of 6 faces with 4 corners, 24 vertices, which makes 120 for the five
    // passes.
    EXPECT_EQ(5 * 24, device.immediateVertices);
    const Matrix4x4f& projection = device.immediateProjections[0];
    // The value is about -0.999999, and element 14 is about -0.006. A point at distance d
    // therefore gets the depth 0.999999 - 0.006/d, which stays just under 1 however far away it
    // is, so the far plane cannot cut the sky off.
    EXPECT_EQ(FromBits(0xBF7FFFEFu), projection[10]);
    EXPECT_EQ(-1.0F, projection[11]);
    EXPECT_EQ(0.3F * 0.01F * FromBits(0xBFFFFFF8u), projection[14]);
    const Matrix4x4f& world = device.immediateWorlds[0];
    // The cube is scaled by 10000 and moved to the camera's position, which keeps the camera at
    // its center.
    EXPECT_FLOAT_EQ(10000.0F, world[0]);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(world.m_Data + 12, world.m_Data + 15));
    EXPECT_EQ(Matrix4x4f::identity.m_Data[0], device.GetProjectionMatrix()[0]) << "the matrices come back";

    device.immediateProjections.clear();
    Shader* six = MakeShader("Shader \"Six\" { SubShader { Pass { } Pass { } Pass { } Pass { } Pass { } Pass { } } }");
    // One more pass selects the six-sided sky, so the cube map path must not draw for this shader.
    RenderSkybox(MakeMaterial(six), *camera);
    EXPECT_TRUE(device.immediateProjections.empty()) << "a six-sided sky whose chunks are refused draws no face";
}

TEST_F(CameraFrameTest, FiltersRunInTheOrderOfTheirComponents)
{
    Camera* camera = MakeCamera();
    Corvid::GameObject& gameObject = camera->GetGameObject();
    FrameMessageProbe* first = AddComponent<FrameMessageProbe>(gameObject);
    FrameMessageProbe* second = AddComponent<FrameMessageProbe>(gameObject);
    // Two components come before this probe, and the second probe follows it.
    ASSERT_EQ(2, gameObject.IndexOfComponent(first));
    // Filters name their component through its game object: tell them apart by a probe each.
    ImageFilters& filters = camera->GetRenderLoop().m_ImageFilters;
    // Added in the reverse of the component order, so a chain kept in order of adding would fail
    // the checks below.
    camera->AddImageFilter(ImageFilter{second, &CountFilter, false, false});
    camera->AddImageFilter(ImageFilter{first, &CountFilter, false, false});
    // The last field sends this filter to the opaque chain, which leaves two in the final one.
    camera->AddImageFilter(ImageFilter{second, &CountFilter, false, true});
    ASSERT_EQ(2u, filters.GetFinalFilters().size());
    EXPECT_EQ(first, filters.GetFinalFilters()[0].component);
    EXPECT_EQ(second, filters.GetFinalFilters()[1].component);
    EXPECT_EQ(1u, filters.GetOpaqueFilters().size());

    camera->RemoveImageFilter(ImageFilter{second, &CountFilter, false, false});
    ASSERT_EQ(1u, filters.GetFinalFilters().size());
    EXPECT_EQ(first, filters.GetFinalFilters()[0].component);
    EXPECT_TRUE(filters.GetOpaqueFilters().empty()) << "removal clears both chains";
}

TEST_F(CameraFrameTest, FiltersWithoutRenderTexturesAreReportedOncePerRun)
{
    // Set before the render, which then has to skip the filters.
    GetGraphicsCaps().hasRenderToTexture = false;
    Camera* camera = MakeCamera();
    FrameMessageProbe* probe = AddComponent<FrameMessageProbe>(camera->GetGameObject());
    camera->AddImageFilter(ImageFilter{probe, &CountFilter, false, false});
    LogCapture log;
    RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    // Two renders but a single message, so the report has to be remembered from one render to the
    // next.
    EXPECT_EQ(std::vector<std::string>{"can't use image filters (npot-RT are not supported or RT are disabled completely)"}, log.Messages());
    EXPECT_EQ(0, s_FilterRuns);
}

TEST_F(CameraFrameTest, BlitRunsOnePassAllPassesOrReportsABadPass)
{
    Corvid::Material* material = MakeMaterial(MakeShader("Shader \"Two\" { SubShader { Pass { } Pass { } } }"));
    // The shader has passes 0 and 1. Pass -1 stands for all of them and draws two quads; 2 is past
    // the end and -2 is not a second way to ask for all, so both draw nothing and are reported.
    const struct
    {
        int pass;
        int quads;
        bool reported;
    } cases[] = {{-1, 2, false}, {0, 1, false}, {1, 1, false}, {2, 0, true}, {-2, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pass);
        device.immediateProjections.clear();
        // Created anew for each row, so that messages of different passes do not mix.
        LogCapture log;
        Blit(nullptr, nullptr, material, c.pass, true);
        EXPECT_EQ(size_t(c.quads), device.immediateProjections.size());
        EXPECT_EQ(c.reported ? std::vector<std::string>{"Invalid pass number for Graphics.Blit"} : std::vector<std::string>{}, log.Messages());
    }
}

// Replacement subshaders are picked by the value the material's own shader gives
// the tag; entries draw by subshader, nearer first.
TEST_F(CameraFrameTest, ReplacementPicksSubshadersByTagValueNearerFirst)
{
    Shader* replacement = MakeShader(
        "Shader \"Replace\" { SubShader { Tags { \"Kind\" = \"A\" } Pass { } } SubShader { Tags { \"Kind\" = \"B\" } Pass { } } }");
    auto own = [this](const char* tags) {
        return MakeMaterial(MakeShader(std::string("Shader \"Own\" { SubShader { ") + tags + " Pass { } } }"))->GetInstanceID();
    };
    // The first two match the first and second replacement subshader by their tag value. The next
    // has a value that neither subshader carries, and the last has no tag at all.
    const InstanceID a = own("Tags { \"Kind\" = \"A\" }");
    const InstanceID b = own("Tags { \"Kind\" = \"B\" }");
    const InstanceID other = own("Tags { \"Kind\" = \"C\" }");
    const InstanceID untagged = own("");
    Camera* camera = MakeCamera();
    // RenderWithReplacement takes no camera argument, so the current one is set beforehand.
    renderManager->SetCurrentCamera(camera);
    std::vector<std::string> drawn;
    // Makes a renderer centered at the given depth that logs its name and the slot drawn, so
    // mixed2 is the third material slot of the mixed renderer.
    auto renderer = [&drawn](const char* name, float z, std::vector<InstanceID> slots) {
        auto* made = new MaterialRenderer(AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1)), std::move(slots));
        made->onRender = [&drawn, name](int subset, const ChannelAssigns&) { drawn.push_back(std::string(name) + std::to_string(subset)); };
        return made;
    };
    std::unique_ptr<MaterialRenderer> farB(renderer("farB", 20, {b}));
    std::unique_ptr<MaterialRenderer> nearB(renderer("nearB", 5, {b}));
    std::unique_ptr<MaterialRenderer> mixed(renderer("mixed", 10, {a, other, untagged, kInstanceIDNone}));
    // Handed over with the farthest first, so the expected order cannot simply be the order of
    // input.
    SetVisible(*camera, {farB.get(), nearB.get(), mixed.get()});

    RenderWithReplacement(camera->GetVisibleNodes(), replacement, "Kind");
    // Subshader order comes before distance: mixed0 uses subshader 0 and is drawn first, although
    // nearB at 5 is closer than 10. Within subshader 1 the nearer one leads. Slots 1 to 3 of the
    // mixed renderer find no matching subshader and are left out.
    EXPECT_EQ((std::vector<std::string>{"mixed0", "nearB0", "farB0"}), drawn);

    drawn.clear();
    RenderWithReplacement(camera->GetVisibleNodes(), replacement, "");
    // All entries now share subshader 0, so distance alone decides: 5, then 10, then 20, with the
    // slots of one renderer kept in order.
    EXPECT_EQ((std::vector<std::string>{"nearB0", "mixed0", "mixed1", "mixed2", "mixed3", "farB0"}), drawn)
        << "an empty tag draws every material, the empty slot too, with subshader 0";
}

namespace
{
std::vector<int> s_DestinationFormats;

// Notes the color format a filter was told to write into. A null destination, or one that is no
// render texture, fails the cast and is noted as -1, which here stands for the back buffer.
void RecordDestination(Object*, Object*, Object* destination)
{
    const RenderTexture* texture = dynamic_cast<RenderTexture*>(destination);
    s_DestinationFormats.push_back(texture != nullptr ? texture->GetColorFormat() : -1);
}
}

// In a high-range final chain the filter that turns it ordinary, and every later
// one, writes into ordinary textures; the last writes into the back buffer.
TEST_F(CameraFrameTest, AFilterThatTransformsToLDRGetsAnLDRDestination)
{
    // If the two formats were equal, the list below could not show where the switch happens.
    ASSERT_NE(device.GetDefaultRTFormat(), device.GetDefaultHDRRTFormat());
    Camera* camera = MakeCamera();
    camera->SetHDR(true);
    Corvid::GameObject& gameObject = camera->GetGameObject();
    for (bool toLDR : {false, true, false, false})
        camera->AddImageFilter(ImageFilter{AddComponent<FrameMessageProbe>(gameObject), &RecordDestination, toLDR, false});
    // The first render finds out that HDR can be used.
    RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    ASSERT_TRUE(camera->GetUsingHDR());
    // Forgets the destinations noted in the first render, leaving only those of the second.
    s_DestinationFormats.clear();
    RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    const int hdr = device.GetDefaultHDRRTFormat();
    const int ldr = device.GetDefaultRTFormat();
    // The first filter still writes high range. The second is the one that transforms, so its own
    // destination is already ordinary, the third stays ordinary, and the fourth ends in the back
    // buffer.
    EXPECT_EQ((std::vector<int>{hdr, ldr, ldr, -1}), s_DestinationFormats);
    EXPECT_EQ(0, GetRenderBufferManager().GetTakenCount());
}
