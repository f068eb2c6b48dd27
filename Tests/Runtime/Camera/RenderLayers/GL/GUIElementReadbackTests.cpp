// Screen GUI elements drawn by a camera's GUI layer on each GL ES device into 480 x 320
// and 960 x 640 targets: where the pixels land shows the placement, the borders, the
// order, the cameras' masks and the text's snapping; beside them, GUI pass drawing cut
// by the GUI clip, which must leave the elements alone.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/GUIElementScene.h"
#include "Tools/ContentBuilder/BuiltinFont.h"

namespace
{
class ElementEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterGUIElementClasses();
        GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinID);
    }
    void TearDown() override { SetGameObjectServices(nullptr); }

    // Rows are registered once; each test makes its objects under these IDs.
    static InstanceID BuiltinID(const std::string&, int32_t localFileID) { return 2000000 + 2 * localFileID; }
};
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ElementEnvironment);

template<class T>
T* MakeRow(int32_t localFileID, const char* name)
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, ElementEnvironment::BuiltinID("", localFileID), kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    object->SetName(name);
    return object;
}

Shader* LoadShader(Shader* shader, const char* fileName)
{
    std::string text;
    EXPECT_TRUE(ReadFileToString(std::string(CORVID_CONTENT_DIR) + "/Resources/" + fileName, text)) << fileName;
    shader->WakeUp(kWakeUpCreatedByCode);
    testing::internal::CaptureStdout();
    shader->SetScriptText(text);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shader->IsSupported()) << fileName;
    return shader;
}

typedef std::array<uint8_t, 4> Pixel;

struct TargetSize
{
    int width, height;
};
const TargetSize kSizes[] = {{480, 320}, {960, 640}};

// The device whose suite made the run-wide textures.
std::string& RunWideDevice()
{
    static std::string s_Device;
    return s_Device;
}

// What differs between the devices: the fixture whose context the tests draw in, the
// device, and the framebuffer entry points (core on ES 2.0, OES on ES 1.1).
struct ES20Device
{
    typedef GLES20DeviceFixture Fixture;
    typedef GfxDeviceGLES20 Device;
    static GfxDevice* Create() { return CreateGLES20Device(); }
    static void MakeTarget(GLuint& framebuffer, GLuint& color, int width, int height)
    {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    static void BindTarget(GLuint framebuffer) { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }
    static void DeleteTarget(GLuint framebuffer, GLuint color)
    {
        glDeleteRenderbuffers(1, &color);
        glDeleteFramebuffers(1, &framebuffer);
    }
};

struct ES11Device
{
    typedef GLES11DeviceFixture Fixture;
    typedef GfxDeviceGLES Device;
    static GfxDevice* Create() { return CreateGLES11Device(); }
    static void MakeTarget(GLuint& framebuffer, GLuint& color, int width, int height)
    {
        gGLExt.GenFramebuffersOES(1, &framebuffer);
        gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gGLExt.GenRenderbuffersOES(1, &color);
        gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, color);
        gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
        gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color);
        ASSERT_EQ(gGLExt.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    }
    static void BindTarget(GLuint framebuffer) { gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer); }
    static void DeleteTarget(GLuint framebuffer, GLuint color)
    {
        gGLExt.DeleteRenderbuffersOES(1, &color);
        gGLExt.DeleteFramebuffersOES(1, &framebuffer);
    }
};

// A camera with a GUI layer over the whole target, on a black background. As in the player,
// one device and one global property sheet serve every case: the sheet keeps its built-in
// texture records in the values of the device current when they were made, and the clip
// texture the GUI pass's materials read is bound into it once per run.
template<class GLES>
class GUIElementReadback : public GLES::Fixture
{
protected:
    static void SetUpTestSuite()
    {
        GLES::Fixture::SetUpTestSuite();
        ResetGraphicsCaps();
        ResetGLExtensionCache();
        testing::internal::CaptureStdout();
        s_Device = static_cast<typename GLES::Device*>(GLES::Create());
        testing::internal::GetCapturedStdout();
        GLES::MakeTarget(s_Target, s_TargetColor, kSizes[1].width, kSizes[1].height);
        // The run-wide textures and the GUI clip's binding are made once, under the first
        // suite's device and in its context.
        if (RunWideDevice().empty())
            RunWideDevice() = typeid(GLES).name();
    }
    static void TearDownTestSuite()
    {
        GLES::DeleteTarget(s_Target, s_TargetColor);
        SetGfxDevice(s_Device);
        Shader::DestroyErrorShader();
        SetGfxDevice(nullptr);
        delete s_Device;
        s_Device = nullptr;
        ResetGraphicsCaps();
        ResetGLExtensionCache();
        GLES::Fixture::TearDownTestSuite();
    }

    // The fixture's device per test is not made: the program's one device draws.
    void SetUp() override
    {
        ASSERT_NE(s_Device, nullptr);
        GLES::BindTarget(s_Target);
        Device().InvalidateState();
        SetGfxDevice(&Device());
        InitShaderRuntime();
        time = static_cast<TimeManager*>(CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        time->ResetToDefaults();
        SetManagerByIndex(kManagerTimeManager, time);
        renderManager = std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerRenderManager, renderManager.get());
        LoadShader(MakeRow<Shader>(9002, "Internal-GUITexture.shader"), "Internal-GUITexture.shader");
        InitializeBuiltinTextures();
        Corvid::GameObject& cameraObject = MakeGameObject("Camera");
        camera = AddComponent<Camera>(cameraObject);
        layer = AddComponent<GUILayer>(cameraObject);
        UseTarget(kSizes[1]);
    }
    void TearDown() override
    {
        scene.DestroyAll();
        GUIText::CleanupClass();
        for (ClassID classID : {kClassIDFont, kClassIDMaterial, kClassIDTexture, kClassIDShader})
        {
            std::vector<Object*> objects;
            FindAllDerivedObjectPointers(classID, &objects, false);
            for (Object* object : objects)
            {
                // The built-in textures and the clip texture are made once per run.
                const bool runWide = classID == kClassIDTexture && object->GetObjectFlags() == 13;
                if (object != Shader::GetDefaultShader() && !runWide)
                    DestroyObjectNow(object);
            }
        }
        ClearFixedFunctionProgramCaches();
        DestroyScreenManager();
        SetManagerByIndex(kManagerRenderManager, nullptr);
        renderManager.reset();
        SetManagerByIndex(kManagerTimeManager, nullptr);
        DestroyObjectNow(time);
        SetGfxDevice(nullptr);
    }

    static typename GLES::Device& Device() { return *s_Device; }
    // False for a later suite's device: the clip texture lives in another context.
    static bool HasTheRunWideTextures() { return RunWideDevice() == typeid(GLES).name(); }

    // The window, the cameras' viewport and the read-backs take this size; the frame is cleared.
    void UseTarget(TargetSize size)
    {
        target = size;
        renderManager->SetOutputRects(Rectf(0.0F, 0.0F, float(size.width), float(size.height)));
        Device().SetViewport(0, 0, size.width, size.height);
        Clear();
    }
    void Clear()
    {
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearAll, black, 1.0F, 0);
    }

    Corvid::GameObject& MakeGameObject(const char* name) { return scene.MakeGameObject(name); }
    template<class T>
    T* AddComponent(Corvid::GameObject& gameObject)
    {
        return scene.AddComponent<T>(gameObject);
    }
    template<class T>
    T* MakeElement(Vector3f position, Vector3f scale)
    {
        Corvid::GameObject& gameObject = MakeGameObject("Element");
        gameObject.QueryComponent<Transform>()->SetLocalPosition(position);
        gameObject.QueryComponent<Transform>()->SetLocalScale(scale);
        T* element = AddComponent<T>(gameObject);
        gameObject.MakeActive();
        return element;
    }
    GUITexture* MakeTexture(Vector3f position, Vector3f scale, Rectf inset, Texture2D* image, ColorRGBAf tint = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F))
    {
        GUITexture* element = MakeElement<GUITexture>(position, scale);
        element->SetTexture(image);
        element->SetPixelInset(inset);
        element->SetColor(tint);
        return element;
    }
    // A point-sampled (filter mode 0) texture of white texels, or of the colour the fill gives each column.
    static Texture2D* MakeImage(int width, int height, Pixel (*column)(int x, int width) = nullptr)
    {
        Texture2D* image = CreateBuiltinTexture2D(width, height, kTexFormatRGBA32, [column](uint8_t* texel, int x, int, int w, int) {
            const Pixel colour = column != nullptr ? column(x, w) : Pixel{255, 255, 255, 255};
            std::copy(colour.begin(), colour.end(), texel);
        }, false);
        image->SetFilterMode(0);
        return image;
    }

    Pixel PixelAt(int x, int y)
    {
        Pixel pixel{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }
    // Every pixel of the target, rows from the bottom.
    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> pixels(size_t(target.width) * size_t(target.height) * 4);
        glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The smallest rectangle (x0, y0, x1, y1 exclusive) holding every pixel whose red is lit.
    std::array<int, 4> LitBounds(const std::vector<uint8_t>& frame) const
    {
        std::array<int, 4> bounds{target.width, target.height, 0, 0};
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x)
                if (frame[(size_t(y) * size_t(target.width) + size_t(x)) * 4] > 0)
                {
                    bounds[0] = std::min(bounds[0], x);
                    bounds[1] = std::min(bounds[1], y);
                    bounds[2] = std::max(bounds[2], x + 1);
                    bounds[3] = std::max(bounds[3], y + 1);
                }
        return bounds;
    }

    // For a GUI pass: the screen as large as the target, and the pass's own materials' shaders.
    void UseScreen(TargetSize size)
    {
        if (GetScreenManagerPtr() == nullptr)
        {
            CreateScreenManager();
            LoadShader(MakeRow<Shader>(9000, "Internal-GUITextureClip.shader"), "Internal-GUITextureClip.shader");
            LoadShader(MakeRow<Shader>(9001, "Internal-GUITextureClipText.shader"), "Internal-GUITextureClipText.shader");
        }
        UseTarget(size);
        GetScreenManager().SetScreenSize(size.width, size.height);
    }
    // A repaint pass begun with the clip pushed on its root.
    void BeginPassInClip(const Rectf& clip, Vector2f scrollOffset)
    {
        repaint.type = NativeGUIEvent::kRepaint;
        GetGUIClipStack().Begin(repaint, repaint.type);
        GetGUIClipStack().Push(repaint, repaint.type, clip, scrollOffset, Vector2f(), false);
    }

    // Like a text mesh: positions and texture coordinates only, the rectangle moved back by
    // the origin that the view matrix adds, drawn with each of the material's passes.
    void DrawPlacedQuad(Corvid::Material& material, Texture2D& image, const Rectf& rect, Vector2f origin)
    {
        material.SetTexture(FastPropertyName("_MainTex"), &image);
        Matrix4x4f placed;
        Matrix4x4SetTranslate(placed, Vector3f(origin.x, origin.y, 0.0F));
        Device().SetViewMatrix(placed.m_Data);
        struct Corner
        {
            Vector3f position;
            Vector2f uv;
        };
        DynamicVBO& chunks = *Device().GetDynamicVBO();
        void* vertexMemory = nullptr;
        void* indexMemory = nullptr;
        ASSERT_TRUE(chunks.GetChunk(kChannelMaskVertex | kChannelMaskTexCoord0, 4, 6, kDrawIndexedTriangles, &vertexMemory, &indexMemory));
        const float x0 = rect.x - origin.x, x1 = x0 + rect.width, y0 = rect.y - origin.y, y1 = y0 + rect.height;
        const Corner corners[4] = {{Vector3f(x0, y0, 0.0F), Vector2f(0.0F, 0.0F)}, {Vector3f(x1, y0, 0.0F), Vector2f(1.0F, 0.0F)},
            {Vector3f(x0, y1, 0.0F), Vector2f(0.0F, 1.0F)}, {Vector3f(x1, y1, 0.0F), Vector2f(1.0F, 1.0F)}};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(corners, corners + 4, static_cast<Corner*>(vertexMemory));
        std::copy(quad, quad + 6, static_cast<uint16_t*>(indexMemory));
        chunks.ReleaseChunk(4, 6);
        for (int pass = 0; pass < material.PassCountOfActiveSubShader(); ++pass)
            if (const ChannelAssigns* channels = material.ApplyPassState(pass, 0))
                chunks.DrawChunk(*channels, 2);
        Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
    }

    static typename GLES::Device* s_Device;
    static GLuint s_Target;
    static GLuint s_TargetColor;
    TimeManager* time = nullptr;
    std::unique_ptr<RenderManager> renderManager;
    GUIElementScene scene;
    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
    TargetSize target{};
    NativeGUIEvent repaint;
};
template<class GLES>
typename GLES::Device* GUIElementReadback<GLES>::s_Device = nullptr;
template<class GLES>
GLuint GUIElementReadback<GLES>::s_Target = 0;
template<class GLES>
GLuint GUIElementReadback<GLES>::s_TargetColor = 0;

using GLDevices = testing::Types<ES20Device, ES11Device>;
TYPED_TEST_SUITE(GUIElementReadback, GLDevices);

const Vector3f kCentre(0.5F, 0.5F, 0.0F);
const Vector3f kNoScale(0.0F, 0.0F, 0.0F);
const Pixel kWhite{255, 255, 255, 255};
const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
}

TYPED_TEST(GUIElementReadback, ACentredSquareKeepsItsSixtyFourPixelsAndScaleOneFillsTheViewport)
{
    GUITexture* square = this->MakeTexture(kCentre, kNoScale, Rectf(-32.0F, -32.0F, 64.0F, 64.0F), TestFixture::MakeImage(16, 16));
    for (const TargetSize& size : kSizes)
    {
        this->UseTarget(size);
        square->GetGameObject().QueryComponent<Transform>()->SetLocalScale(kNoScale);
        square->SetPixelInset(Rectf(-32.0F, -32.0F, 64.0F, 64.0F));
        this->layer->Render();
        const int cx = size.width / 2, cy = size.height / 2;
        EXPECT_EQ(this->LitBounds(this->Frame()), (std::array<int, 4>{cx - 32, cy - 32, cx + 32, cy + 32})) << size.width;
        EXPECT_EQ(this->PixelAt(cx, cy), kWhite) << size.width;

        this->Clear();
        square->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(1.0F, 1.0F, 1.0F));
        square->SetPixelInset(Rectf());
        this->layer->Render();
        for (const auto& corner : {std::array<int, 2>{0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1}})
            EXPECT_EQ(this->PixelAt(corner[0], corner[1]), kWhite) << size.width << ": " << corner[0] << ", " << corner[1];
        EXPECT_EQ(this->LitBounds(this->Frame()), (std::array<int, 4>{0, 0, size.width, size.height})) << size.width;
    }
}

// 16 texels: 4 red, 8 green, 4 blue, stretched over 100 pixels with borders 4 and 4.
TYPED_TEST(GUIElementReadback, BordersKeepFourPixelColumnsAtEachEndOfAHundredPixels)
{
    Texture2D* stripes = TestFixture::MakeImage(16, 16, [](int x, int) { return x < 4 ? kRed : x < 12 ? kGreen : kBlue; });
    GUITexture* bordered = this->MakeTexture(kCentre, kNoScale, Rectf(-50.0F, -10.0F, 100.0F, 20.0F), stripes);
    bordered->SetBorders(4, 4, 0, 0);
    for (const TargetSize& size : kSizes)
    {
        this->UseTarget(size);
        this->layer->Render();
        const int left = size.width / 2 - 50, y = size.height / 2;
        const struct
        {
            int x;
            Pixel pixel;
        } columns[] = {
            {-1, kBlack}, {0, kRed}, {3, kRed}, {4, kGreen}, {95, kGreen}, {96, kBlue}, {99, kBlue}, {100, kBlack},
        };
        for (const auto& c : columns)
            EXPECT_EQ(this->PixelAt(left + c.x, y), c.pixel) << size.width << ": column " << c.x;
    }
}

TYPED_TEST(GUIElementReadback, TheGreaterZIsDrawnOverWhateverTheInstanceIDs)
{
    // The square with the greater z is made first, so has the lower ID.
    this->MakeTexture(Vector3f(0.25F, 0.25F, 1.0F), kNoScale, Rectf(-8.0F, -8.0F, 16.0F, 16.0F), TestFixture::MakeImage(4, 4), ColorRGBAf(0.0F, 0.0F, 1.0F, 1.0F));
    this->MakeTexture(Vector3f(0.25F, 0.25F, 0.0F), kNoScale, Rectf(-16.0F, -16.0F, 32.0F, 32.0F), TestFixture::MakeImage(4, 4), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    this->layer->Render();
    EXPECT_EQ(this->PixelAt(240, 160), kBlue) << "z 1 over z 0";
    EXPECT_EQ(this->PixelAt(228, 160), kRed) << "the larger square beside it";
}

// Two cameras side by side, each with its layer: the element's layer is masked out of the
// left one and drawn by the right one, in the right one's half of the target.
TYPED_TEST(GUIElementReadback, ALayerOneCameraMasksOutIsDrawnByAnother)
{
    GUITexture* square = this->MakeTexture(kCentre, kNoScale, Rectf(-16.0F, -16.0F, 32.0F, 32.0F), TestFixture::MakeImage(4, 4));
    square->GetGameObject().SetLayer(8);
    this->camera->SetNormalizedViewportRect(Rectf(0.0F, 0.0F, 0.5F, 1.0F));
    this->camera->SetCullingMask(~(1U << 8));
    Corvid::GameObject& rightObject = this->MakeGameObject("Right camera");
    Camera* right = this->template AddComponent<Camera>(rightObject);
    right->SetNormalizedViewportRect(Rectf(0.5F, 0.0F, 0.5F, 1.0F));
    right->SetCullingMask(1U << 8);
    GUILayer* rightLayer = this->template AddComponent<GUILayer>(rightObject);
    for (const std::pair<Camera*, GUILayer*>& pass : {std::make_pair(this->camera, this->layer), std::make_pair(right, rightLayer)})
    {
        SetViewportFromRect(pass.first->GetPixelViewportRect());
        pass.second->Render();
    }
    // The right half's centre: (720, 320).
    EXPECT_EQ(this->LitBounds(this->Frame()), (std::array<int, 4>{704, 304, 736, 336}));
}

// The built font through its own material: the ink lies in the measured rectangle and is
// centred on the element's pixel; a pixel offset below one half leaves the frame as it
// was, above one half moves it one pixel.
TYPED_TEST(GUIElementReadback, TextCentresOnItsPixelAndSnapsItsOffset)
{
    Shader* fontShader = MakeRow<Shader>(9100, "Font.shader");
    Corvid::Material* material = MakeRow<Corvid::Material>(9101, kBuiltinFontResourceName);
    Font* font = MakeRow<Font>(9102, kBuiltinFontResourceName);
    Texture2D* texture = MakeRow<Texture2D>(9103, kBuiltinFontResourceName);
    std::string problem;
    ASSERT_TRUE(MakeBuiltinFontResources({{"Font.shader", fontShader}, {kBuiltinFontResourceName, material}, {kBuiltinFontResourceName, font},
                                             {kBuiltinFontResourceName, texture}}, problem)) << problem;
    LoadShader(fontShader, "Font.shader");
    texture->WakeUp(kWakeUpCreatedByCode);
    material->WakeUp(kWakeUpCreatedByCode);
    font->WakeUp(kWakeUpCreatedByCode);

    GUIText* text = this->template MakeElement<GUIText>(kCentre, Vector3f(1.0F, 1.0F, 1.0F));
    text->SetText("HHHH");
    text->SetFont(font);
    text->SetAnchor(4);
    for (const TargetSize& size : kSizes)
    {
        this->UseTarget(size);
        std::vector<std::vector<uint8_t>> frames;
        for (float offset : {0.0F, 0.4F, 0.6F})
        {
            text->SetPixelOffset(Vector2f(offset, 0.0F));
            this->Clear();
            this->layer->Render();
            frames.push_back(this->Frame());
        }
        const std::array<int, 4> ink = this->LitBounds(frames[0]);
        const Rectf measured = text->GetScreenRect(Rectf(0.0F, 0.0F, float(size.width), float(size.height)));
        EXPECT_GE(float(ink[0]), measured.x - 1.0F) << size.width;
        EXPECT_LE(float(ink[2]), measured.x + measured.width + 1.0F) << size.width;
        EXPECT_GE(float(ink[1]), measured.y - 1.0F) << size.width;
        EXPECT_LE(float(ink[3]), measured.y + measured.height + 1.0F) << size.width;
        // Four equal letters centred on the middle column (240 or 480).
        EXPECT_NEAR(float(ink[0] + ink[2]) * 0.5F, float(size.width / 2), 1.0F) << size.width;
        EXPECT_EQ(frames[1], frames[0]) << size.width << ": an offset of 0.4 still draws at the middle";
        const std::array<int, 4> shifted = this->LitBounds(frames[2]);
        EXPECT_EQ(shifted[0], ink[0] + 1) << size.width << ": 0.6 draws one pixel on";
        EXPECT_EQ(shifted[2], ink[2] + 1) << size.width;
        EXPECT_EQ(shifted[1], ink[1]) << size.width;
    }
}

// The texture covers the clip and more; only the clip's pixels are drawn (rows counted
// from the bottom, GUI y from the top), whatever the scroll offset: the blend material's
// rectangle drawn in place, the text material's glyph-like quad placed by the view matrix.
TYPED_TEST(GUIElementReadback, TheGUIMaterialsCutWhatTheyDrawAtThePushedClipRectangle)
{
    if (!TestFixture::HasTheRunWideTextures())
        GTEST_SKIP() << "the clip texture went up in the first suite's context; ctest runs this case in a process of its own";
    Texture2D* image = TestFixture::MakeImage(4, 4);
    const Rectf cover(-40.0F, -40.0F, 100.0F, 100.0F);
    const struct
    {
        const char* name;
        std::function<void()> draw;
    } draws[] = {
        {"blend", [&] { DrawGUITexture(cover, image, ColorRGBA32(255, 255, 255, 255), GetGUIBlendMaterial()); }},
        {"text", [&] { this->DrawPlacedQuad(*GetGUITextMaterial(), *image, cover, Vector2f(30.0F, 20.0F)); }},
    };
    const Vector2f scrolls[] = {Vector2f(0.0F, 0.0F), Vector2f(-30.0F, -5.0F)};
    for (const TargetSize& size : kSizes)
        for (const auto& d : draws)
            for (const Vector2f& scroll : scrolls)
            {
                this->UseScreen(size);
                this->BeginPassInClip(Rectf(100.0F, 50.0F, 10.0F, 10.0F), scroll);
                d.draw();
                GetGUIClipStack().Pop(this->repaint, this->repaint.type);
                GetGUIClipStack().End(this->repaint.type);
                EXPECT_EQ(this->LitBounds(this->Frame()), (std::array<int, 4>{100, size.height - 60, 110, size.height - 50}))
                    << size.width << ", " << d.name << ", scroll " << scroll.x;
            }
}

// Screen elements are drawn by the camera, outside any GUI pass: neither the zero clip
// matrix of start-up nor a small clip a failed pass left behind cuts them.
TYPED_TEST(GUIElementReadback, AScreenTextureIsNotCutByTheClipLeftFromAGUIPass)
{
    int clipMatrix = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("_GUIClipTextureMatrix", &clipMatrix));
    this->MakeTexture(kCentre, kNoScale, Rectf(-32.0F, -32.0F, 64.0F, 64.0F), TestFixture::MakeImage(16, 16));
    for (const TargetSize& size : kSizes)
    {
        this->UseScreen(size);
        Matrix4x4f zero;
        for (float& entry : zero.m_Data)
            entry = 0.0F;
        this->Device().GetBuiltinParamValues().SetMatrixParam(clipMatrix, zero);
        this->layer->Render();
        const int cx = size.width / 2, cy = size.height / 2;
        const std::array<int, 4> whole{cx - 32, cy - 32, cx + 32, cy + 32};
        EXPECT_EQ(this->LitBounds(this->Frame()), whole) << size.width << ": the zero clip matrix";

        this->Clear();
        this->BeginPassInClip(Rectf(float(cx), float(cy), 10.0F, 10.0F), Vector2f());
        GetGUIClipStack().EndThroughException();
        this->layer->Render();
        EXPECT_EQ(this->LitBounds(this->Frame()), whole) << size.width << ": a 10-pixel clip left";
        EXPECT_EQ(this->PixelAt(cx - 20, cy - 20), kWhite) << size.width;
    }
}
