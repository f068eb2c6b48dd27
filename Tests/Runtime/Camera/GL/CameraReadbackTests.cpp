// A camera's frame on Mesa, read back: clears, skies, replacement shaders and
// image filters drawn through the ES 2.0 device into the 16 x 16 test target.
#include <map>
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/CameraFrameSupport.h"

// Renders whole camera frames through the ES 2.0 device and compares single pixels read back from
// the target with the colours the shaders should give. Each test builds its shaders from text,
// sets up a camera made by the frame fixture, renders it and reads a pixel or two. The image
// filters are plain callbacks, so they reach their materials and leave their log through
// file-level variables. SetUp makes those materials and clears the log before each test, since the
// variables outlive the fixture.
CORVID_CAMERA_FRAME_CLASSES()

namespace
{
typedef std::array<uint8_t, 4> Pixel;

// Gives 1 - texture, so 0.25 becomes 0.75 and a second pass brings the first colour back. ZTest
// Always and Cull Off let the quad draw whatever depth is in the target and whichever way the quad
// is wound.
const char* const kInvertShader =
    "Shader \"Invert\" { Properties { _MainTex (\"\", 2D) = \"white\" {} }"
    " SubShader { Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine one - texture } } } }";
// Scales by a half. Because halving and inverting give different results in different orders, the
// final colour shows which filter ran first.
const char* const kHalveShader =
    "Shader \"Halve\" { Properties { _MainTex (\"\", 2D) = \"white\" {} }"
    " SubShader { Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { constantColor (0.5, 0.5, 0.5, 0.5) combine texture * constant } } } }";

Corvid::Material* s_Invert = nullptr;
Corvid::Material* s_Halve = nullptr;
// One entry for each filter run, in running order: the name of the component's game object from
// InvertFilter, the word "halve" from HalveFilter.
std::vector<std::string> s_Ran;
// The highest number of temporaries held at once, sampled inside Record. Only frames with an
// InvertFilter contribute to it.
int s_MostTaken = 0;
std::vector<RenderTexture*> s_Destinations;

// Called from inside a filter, while the chain still holds its temporaries; after the frame the
// count would be back at 0.
void Record(Object* component, Object* destination)
{
    s_Ran.push_back(static_cast<Corvid::Component*>(component)->GetGameObject().GetName());
    s_MostTaken = std::max(s_MostTaken, GetRenderBufferManager().GetTakenCount());
    s_Destinations.push_back(static_cast<RenderTexture*>(destination));
}

void InvertFilter(Object* component, Object* source, Object* destination)
{
    Record(component, destination);
    Blit(static_cast<Texture*>(source), static_cast<RenderTexture*>(destination), s_Invert, -1, true);
}

// Logs a fixed word instead of calling Record: both filters sit on the same game object, so its
// name could not tell the two apart.
void HalveFilter(Object* component, Object* source, Object* destination)
{
    Blit(static_cast<Texture*>(source), static_cast<RenderTexture*>(destination), s_Halve, -1, true);
    s_Ran.push_back("halve");
}

// Local file IDs of built-in resources and the objects that stand for them; a test has to enter
// what it needs before the lookup happens.
std::map<int32_t, InstanceID> s_BuiltinIDs;

// Looks up by local file ID alone and ignores the name. An ID that was not entered gives
// kInstanceIDNone.
InstanceID BuiltinID(const std::string&, int32_t localFileID)
{
    const auto found = s_BuiltinIDs.find(localFileID);
    return found != s_BuiltinIDs.end() ? found->second : kInstanceIDNone;
}

class CameraReadback : public CameraFrameFixture<GLES20DeviceFixture>
{
protected:
    // The order matters: the device comes first, then the test framebuffer is made the onscreen
    // one, so that drawing to a null render target lands where ReadPixel looks. The materials come
    // after the frame is set up.
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetOnscreenFramebuffer(s_Framebuffer);
        SetUpFrame(Device(), kSize, kSize, false);
        s_Invert = MakeMaterial(MakeShader(kInvertShader));
        s_Halve = MakeMaterial(MakeShader(kHalveShader));
        s_Ran.clear();
        s_Destinations.clear();
        s_MostTaken = 0;
    }
    // Undoes SetUp from the end. The cached programs are cleared while the device that runs them
    // still exists.
    void TearDown() override
    {
        TearDownFrame();
        ClearFixedFunctionProgramCaches();
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }
    // Gives the target a known colour before a camera draws, so a pixel the camera left alone can
    // be recognised. Depth goes back to 1, the farthest value.
    void Fill(float r, float g, float b)
    {
        RenderTexture::BindAsRenderTarget(nullptr, -1, 0);
        const float color[4] = {r, g, b, 1};
        Device().Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, color, 1.0F, 0);
    }
    Camera* SolidCamera(const char* name, const ColorRGBAf& color)
    {
        Camera* camera = MakeCamera(name);
        camera->SetClearFlags(kClearSolidColor);
        camera->SetBackgroundColor(color);
        return camera;
    }
    void Render(Camera& camera) { RenderCamera(camera, kRenderFlagSetRenderTarget, nullptr, ""); }
    // Compares red, green and blue only; the alpha in the expected pixel is not checked. The
    // tolerance is in steps of 1/255 and absorbs rounding.
    static void ExpectPixel(const Pixel& expected, const Pixel& actual, int tolerance = 2)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(int(expected[size_t(i)]), int(actual[size_t(i)]), tolerance) << "channel " << i;
    }
    // The camera turned about y by the angle in degrees.
    static void Turn(Camera& camera, float degrees)
    {
        camera.GetGameObject().QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), degrees * 3.14159265F / 180.0F));
    }
};

const Pixel kRed = {255, 0, 0, 255};
const Pixel kGreen = {0, 255, 0, 255};
const Pixel kBlack = {0, 0, 0, 255};
}

// Every case starts from a red target and a camera with a green background, so green means the
// colour was cleared and red means it was left alone. The last case also shows that a sky clear
// without a sky material falls back to the background colour.
TEST_F(CameraReadback, ClearsTouchOnlyWhatTheirFlagsAndRectangleSay)
{
    const struct
    {
        const char* name;
        uint32_t flags;
        Rectf viewport;
        Pixel inside, outside;
    } cases[] = {
        {"solid colour in a rectangle", kClearSolidColor, Rectf(0.25F, 0.25F, 0.5F, 0.5F), kGreen, kRed},
        {"the bottom half", kClearSolidColor, Rectf(0, 0, 1, 0.5F), kGreen, kRed},
        {"depth only", kClearDepthOnly, Rectf(0, 0, 1, 1), kRed, kRed},
        {"nothing", kClearNothing, Rectf(0, 0, 1, 1), kRed, kRed},
        {"a sky camera without a sky", kClearSkybox, Rectf(0, 0, 1, 1), kGreen, kGreen},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera(c.name);
        camera->SetClearFlags(c.flags);
        camera->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
        camera->SetNormalizedViewportRect(c.viewport);
        Fill(1, 0, 0);
        Render(*camera);
        // One pixel in from the rectangle's lower left corner: for x = 0.25 it is 0.25 * 16 + 1 =
        // 5, inside columns 4 to 11. The outside sample is the top right pixel (15, 15), which the
        // first two rectangles do not reach.
        const int insideX = int(c.viewport.x * kSize) + 1;
        const int insideY = int(c.viewport.y * kSize) + 1;
        ExpectPixel(c.inside, ReadPixel(insideX, insideY));
        ExpectPixel(c.outside, ReadPixel(kSize - 1, kSize - 1));
    }
}

// Each face of a six-pass sky has its pass's colour; the camera turned about y sees
// the faces of +z, +x, -z and -x in turn, and a quad at 900 of far 1000 stays in front.
TEST_F(CameraReadback, ASixSidedSkyShowsEachFaceInItsDirectionBehindTheScene)
{
    std::string passes;
    // In pass order: red, green, blue, yellow, cyan, magenta. The turns below look at the first
    // four; the last two belong to the faces above and below.
    const char* colors[6] = {"(1,0,0,1)", "(0,1,0,1)", "(0,0,1,1)", "(1,1,0,1)", "(0,1,1,1)", "(1,0,1,1)"};
    for (const char* color : colors)
        passes += std::string(" Pass { ZWrite Off Cull Off Color ") + color + " }";
    Corvid::Material* sky = MakeMaterial(MakeShader("Shader \"Six\" { SubShader {" + passes + " } }"));
    renderSettings->SetSkyboxMaterial(sky);
    Camera* camera = MakeCamera();
    camera->SetFov(60);
    // The faces do not follow the passes in a circle: +z is pass 0 (red), +x is pass 2 (blue), -z
    // is pass 1 (green) and -x is pass 3 (yellow).
    const struct
    {
        float degrees;
        Pixel face;
    } directions[] = {{0, {255, 0, 0, 255}}, {90, {0, 0, 255, 255}}, {180, {0, 255, 0, 255}}, {270, {255, 255, 0, 255}}};
    for (const auto& d : directions)
    {
        SCOPED_TRACE(d.degrees);
        Turn(*camera, d.degrees);
        Render(*camera);
        ExpectPixel(d.face, ReadPixel(kSize / 2, kSize / 2));
    }

    // A white quad at 900 drawn first, then the sky: the quad keeps its pixels.
    Turn(*camera, 0);
    // Sets up the camera without rendering its frame, so the test can put its own geometry between
    // the clear and the sky.
    camera->SetupRender(kRenderFlagSetRenderTarget);
    Camera::ClearTarget(kClearSolidColor, camera->GetPixelViewportRect(), ColorRGBAf(0, 0, 0, 1), false, 1.0F, 0);
    // The triangle has to store its depth, because the sky passes write none and are held back
    // only by testing against it. With the depth mask off the sky would paint over the white.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // Three corners are enough to fill the view: with a 60 degree field of view the visible half
    // height at 900 is about 520, and at that height the triangle still reaches about 740 to
    // either side.
    const float quad[9] = {-2000, -2000, 900, 2000, -2000, 900, 0, 2000, 900};
    const float white[4] = {1, 1, 1, 1};
    DrawTriangle(quad, white);
    RenderSkybox(sky, *camera);
    ExpectPixel({255, 255, 255, 255}, ReadPixel(kSize / 2, kSize / 2));
}

TEST_F(CameraReadback, AFivePassSkyIsTheCubeDrawnFromACubeMap)
{
    // Colours each texel by the largest component of its direction: +z red, +x green, -z blue. The
    // other three faces stay black, so a wrongly turned cube cannot pass by chance.
    Cubemap* cube = CreateBuiltinCubemap(4, kTexFormatRGBA32, [](uint8_t* texel, const Vector3f& d) {
        const bool zMajor = std::fabs(d.z) >= std::fabs(d.x) && std::fabs(d.z) >= std::fabs(d.y);
        const bool xMajor = !zMajor && std::fabs(d.x) >= std::fabs(d.y);
        texel[0] = zMajor && d.z > 0 ? 255 : 0;
        texel[1] = xMajor && d.x > 0 ? 255 : 0;
        texel[2] = zMajor && d.z < 0 ? 255 : 0;
        texel[3] = 255;
    });
    std::string pass = " Pass { ZWrite Off Cull Off SetTexture [_Tex] { combine texture } }";
    // All five passes sample the same cube map, so the test does not depend on which of them draws
    // which part.
    Shader* shader = MakeShader("Shader \"Five\" { Properties { _Tex (\"\", CUBE) = \"white\" {} } SubShader {" + pass + pass + pass + pass + pass + " } }");
    Corvid::Material* sky = MakeMaterial(shader);
    sky->SetTexture(FastPropertyName("_Tex"), cube);
    renderSettings->SetSkyboxMaterial(sky);
    Camera* camera = MakeCamera();
    Render(*camera);
    ExpectPixel(kRed, ReadPixel(kSize / 2, kSize / 2));
    Turn(*camera, 90);
    Render(*camera);
    ExpectPixel(kGreen, ReadPixel(kSize / 2, kSize / 2));
    Turn(*camera, 180);
    Render(*camera);
    ExpectPixel({0, 0, 255, 255}, ReadPixel(kSize / 2, kSize / 2));
    // The test made the cube map and destroys it itself, after the last frame that samples it.
    DestroyObjectNow(cube);
}

// Three renderers side by side whose own shaders give the tag A, none and B: the
// replacement's red A subshader, nothing, its green B subshader; an empty tag draws
// all three with the first.
TEST_F(CameraReadback, ReplacementTagsPickTheSubshadersThatDraw)
{
    Shader* replacement = MakeShader(
        "Shader \"Replace\" {"
        " SubShader { Tags { \"Kind\" = \"A\" } Pass { ZTest Always Cull Off Color (1,0,0,1) } }"
        " SubShader { Tags { \"Kind\" = \"B\" } Pass { ZTest Always Cull Off Color (0,1,0,1) } } }");
    // The tags are the only thing that matters in these shaders: they are matched against the
    // replacement's subshaders, and the replacement's passes do the drawing.
    auto own = [this](const char* tags) {
        return MakeMaterial(MakeShader(std::string("Shader \"Own\" { SubShader { ") + tags + " Pass { } } }"))->GetInstanceID();
    };
    const InstanceID slots[3] = {own("Tags { \"Kind\" = \"A\" }"), own(""), own("Tags { \"Kind\" = \"B\" }")};
    Camera* camera = SolidCamera("Camera", ColorRGBAf(0, 0, 0, 1));
    // A half height of 8 shows 16 units on 16 pixels, one unit to a pixel, so three columns of 16
    // / 3 units fill the target.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(8);
    // Owns the renderers; the visible list holds plain pointers to them, so this vector has to
    // live until the last render.
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::vector<TestRenderer*> visible;
    const float width = 16.0F / 3.0F;
    for (int column = 0; column < 3; ++column)
    {
        // Gives centres at about -5.33, 0 and 5.33.
        const float centre = -8.0F + (float(column) + 0.5F) * width;
        renderers.push_back(std::make_unique<TestRenderer>(AABB(Vector3f(centre, 0, 5), Vector3f(width / 2, 8, 1))));
        renderers.back()->materials.push_back(PPtr<Corvid::Material>::FromInstanceID(slots[column]));
        visible.push_back(renderers.back().get());
    }
    const struct
    {
        // Black in the middle column is the camera's background: a renderer whose tag matches no
        // subshader is not drawn at all.
        const char* tag;
        Pixel columns[3];
    } cases[] = {{"Kind", {kRed, kBlack, kGreen}}, {"", {kRed, kRed, kRed}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        SetVisible(*camera, visible);
        RenderCamera(*camera, kRenderFlagSetRenderTarget, replacement, c.tag);
        // Samples x = 2, 7 and 12, each well inside its column.
        for (int column = 0; column < 3; ++column)
            ExpectPixel(c.columns[column], ReadPixel(column * kSize / 3 + 2, kSize / 2));
    }
}

TEST_F(CameraReadback, FinalFiltersRunByComponentIndexThroughOneExtraTemporary)
{
    Camera* camera = SolidCamera("Camera", ColorRGBAf(0.25F, 0.5F, 0.75F, 1));
    Corvid::GameObject& gameObject = camera->GetGameObject();
    FrameMessageProbe* first = AddComponent<FrameMessageProbe>(gameObject);
    FrameMessageProbe* second = AddComponent<FrameMessageProbe>(gameObject);
    // Added in the opposite order to the components, so running in the order of adding would fail
    // the test.
    camera->AddImageFilter(ImageFilter{second, &HalveFilter, false, false});
    camera->AddImageFilter(ImageFilter{first, &InvertFilter, false, false});
    Render(*camera);
    EXPECT_EQ((std::vector<std::string>{"Camera", "halve"}), s_Ran) << "component 2 before component 3";
    // Inverting 0.25, 0.5, 0.75 gives 0.75, 0.5, 0.25, and halving that gives 96, 64, 32. Halving
    // first would give about 223, 191, 159.
    ExpectPixel({96, 64, 32, 255}, ReadPixel(8, 8), 3);

    // Three inversions: the intermediates and one spare, all back in the pool afterwards.
    camera->RemoveImageFilter(ImageFilter{second, &HalveFilter, false, false});
    camera->AddImageFilter(ImageFilter{second, &InvertFilter, false, false});
    camera->AddImageFilter(ImageFilter{AddComponent<FrameMessageProbe>(gameObject), &InvertFilter, false, false});
    s_Ran.clear();
    Render(*camera);
    EXPECT_EQ(3u, s_Ran.size());
    // The peak is not reset between the two frames, so this also says that the first one never
    // held more than three.
    EXPECT_EQ(3, s_MostTaken);
    EXPECT_EQ(0, GetRenderBufferManager().GetTakenCount());
    // An odd number of inversions equals one: 0.75, 0.5 and 0.25 of 255.
    ExpectPixel({191, 128, 64, 255}, ReadPixel(8, 8), 3);
}

// The second camera draws into a temporary because it has a filter, yet clears only depth. Its
// picture therefore has to start as a copy of what the first camera left on screen, and the filter
// then inverts that colour. Without the grab, the filter would not see the first camera's colour.
TEST_F(CameraReadback, ADepthOnlyCameraIsGrabbedBeforeItsChain)
{
    Render(*SolidCamera("Below", ColorRGBAf(0.25F, 0.5F, 0.75F, 1)));
    ExpectPixel({64, 128, 191, 255}, ReadPixel(8, 8), 3);
    Camera* over = MakeCamera("Over");
    over->SetClearFlags(kClearDepthOnly);
    over->SetDepth(1);
    over->AddImageFilter(ImageFilter{AddComponent<FrameMessageProbe>(over->GetGameObject()), &InvertFilter, false, false});
    Render(*over);
    ExpectPixel({191, 128, 64, 255}, ReadPixel(8, 8), 3);
}

TEST_F(CameraReadback, AnOpaqueEffectIsCopiedOutByBlitCopy)
{
    std::string text;
    const char* root = getenv("CORVID_SOURCE_DIR");
    // The shader text is read from the source tree, so the test fails, rather than being skipped,
    // when the variable is not set.
    ASSERT_NE(nullptr, root);
    ASSERT_TRUE(ReadFileToString(std::string(root) + "/Content/Resources/Internal-BlitCopy.shader", text));
    // Entered before the manager receives the callback, so a lookup of this ID finds the shader
    // whenever it comes.
    s_BuiltinIDs[66] = MakeShader(text)->GetInstanceID();
    GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinID);
    Camera* camera = SolidCamera("Camera", ColorRGBAf(0.25F, 0.5F, 0.75F, 1));
    // The last flag is what sets this filter apart from those in the other tests.
    camera->AddImageFilter(ImageFilter{AddComponent<FrameMessageProbe>(camera->GetGameObject()), &InvertFilter, false, true});
    Render(*camera);
    EXPECT_EQ(1u, s_Ran.size());
    // The colour is inverted exactly once, so the copy to the screen adds no change of its own.
    ExpectPixel({191, 128, 64, 255}, ReadPixel(8, 8), 3);
    EXPECT_EQ(0, GetRenderBufferManager().GetTakenCount());
}
