// Screen GUI elements drawn by a camera's GUI layer on the ES 2.0 device into a
// 960 x 640 target: where the pixels land shows the placement, the borders, the order
// and the text's snapping.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <array>
#include <memory>
#include <string>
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
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/GUIElementScene.h"
#include "Tools/ContentBuilder/BuiltinFont.h"

namespace
{
const int kWidth = 960;
const int kHeight = 640;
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

// A camera with a GUI layer over the whole 960 x 640 target, on a black background.
class GUIElementReadback : public GLES20DeviceFixture
{
protected:
    static void SetUpTestSuite()
    {
        GLES20DeviceFixture::SetUpTestSuite();
        glGenFramebuffers(1, &s_Target);
        glBindFramebuffer(GL_FRAMEBUFFER, s_Target);
        glGenRenderbuffers(1, &s_TargetColor);
        glBindRenderbuffer(GL_RENDERBUFFER, s_TargetColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_TargetColor);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    static void TearDownTestSuite()
    {
        glDeleteRenderbuffers(1, &s_TargetColor);
        glDeleteFramebuffers(1, &s_Target);
        GLES20DeviceFixture::TearDownTestSuite();
    }

    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        glBindFramebuffer(GL_FRAMEBUFFER, s_Target);
        SetGfxDevice(&Device());
        Device().SetViewport(0, 0, kWidth, kHeight);
        InitShaderRuntime();
        time = static_cast<TimeManager*>(CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        time->ResetToDefaults();
        SetManagerByIndex(kManagerTimeManager, time);
        renderManager = std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal);
        renderManager->SetOutputRects(Rectf(0.0F, 0.0F, float(kWidth), float(kHeight)));
        SetManagerByIndex(kManagerRenderManager, renderManager.get());
        LoadShader(MakeRow<Shader>(9002, "Internal-GUITexture.shader"), "Internal-GUITexture.shader");
        InitializeBuiltinTextures();
        Corvid::GameObject& cameraObject = MakeGameObject("Camera");
        camera = AddComponent<Camera>(cameraObject);
        layer = AddComponent<GUILayer>(cameraObject);
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearAll, black, 1.0F, 0);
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
        Shader::DestroyErrorShader();
        ClearFixedFunctionProgramCaches();
        SetManagerByIndex(kManagerRenderManager, nullptr);
        renderManager.reset();
        SetManagerByIndex(kManagerTimeManager, nullptr);
        DestroyObjectNow(time);
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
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
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The smallest rectangle (x0, y0, x1, y1 exclusive) holding every pixel whose red is lit.
    static std::array<int, 4> LitBounds(const std::vector<uint8_t>& frame)
    {
        std::array<int, 4> bounds{kWidth, kHeight, 0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (frame[(size_t(y) * kWidth + x) * 4] > 0)
                {
                    bounds[0] = std::min(bounds[0], x);
                    bounds[1] = std::min(bounds[1], y);
                    bounds[2] = std::max(bounds[2], x + 1);
                    bounds[3] = std::max(bounds[3], y + 1);
                }
        return bounds;
    }

    static GLuint s_Target;
    static GLuint s_TargetColor;
    TimeManager* time = nullptr;
    std::unique_ptr<RenderManager> renderManager;
    GUIElementScene scene;
    Camera* camera = nullptr;
    GUILayer* layer = nullptr;
};
GLuint GUIElementReadback::s_Target = 0;
GLuint GUIElementReadback::s_TargetColor = 0;

const Vector3f kCentre(0.5F, 0.5F, 0.0F);
const Vector3f kNoScale(0.0F, 0.0F, 0.0F);
const Pixel kWhite{255, 255, 255, 255};
const Pixel kBlack{0, 0, 0, 255};
}

// One test: the GUI texture material and the run-wide textures it samples are made once
// per process, on the first test's device.
TEST_F(GUIElementReadback, TexturesPlacedBordersKeptAndHigherZDrawnOver)
{
    GUITexture* square = MakeTexture(kCentre, kNoScale, Rectf(-32.0F, -32.0F, 64.0F, 64.0F), MakeImage(16, 16));
    layer->Render();
    EXPECT_EQ(LitBounds(Frame()), (std::array<int, 4>{448, 288, 512, 352}));
    EXPECT_EQ(PixelAt(480, 320), kWhite);

    square->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(1.0F, 1.0F, 1.0F));
    square->SetPixelInset(Rectf());
    layer->Render();
    for (const auto& corner : {std::array<int, 2>{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}})
        EXPECT_EQ(PixelAt(corner[0], corner[1]), kWhite) << corner[0] << ", " << corner[1];

    square->SetEnabled(false);
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kGfxClearAll, black, 1.0F, 0);
    // 16 texels: 4 red, 8 green, 4 blue, stretched over 100 pixels with borders 4 and 4.
    Texture2D* stripes = MakeImage(16, 16, [](int x, int) { return x < 4 ? Pixel{255, 0, 0, 255} : x < 12 ? Pixel{0, 255, 0, 255} : Pixel{0, 0, 255, 255}; });
    GUITexture* bordered = MakeTexture(kCentre, kNoScale, Rectf(-50.0F, -10.0F, 100.0F, 20.0F), stripes);
    bordered->SetBorders(4, 4, 0, 0);
    // Two squares over each other: the one with the greater z is made first, so has the lower ID.
    MakeTexture(Vector3f(0.25F, 0.25F, 1.0F), kNoScale, Rectf(-8.0F, -8.0F, 16.0F, 16.0F), MakeImage(4, 4), ColorRGBAf(0.0F, 0.0F, 1.0F, 1.0F));
    MakeTexture(Vector3f(0.25F, 0.25F, 0.0F), kNoScale, Rectf(-16.0F, -16.0F, 32.0F, 32.0F), MakeImage(4, 4), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    layer->Render();
    const int y = 320;
    const struct
    {
        int x;
        Pixel pixel;
    } columns[] = {
        {429, kBlack}, {430, {255, 0, 0, 255}}, {433, {255, 0, 0, 255}}, {434, {0, 255, 0, 255}},
        {525, {0, 255, 0, 255}}, {526, {0, 0, 255, 255}}, {529, {0, 0, 255, 255}}, {530, kBlack},
    };
    for (const auto& c : columns)
        EXPECT_EQ(PixelAt(c.x, y), c.pixel) << c.x;
    EXPECT_EQ(PixelAt(240, 160), (Pixel{0, 0, 255, 255})) << "z 1 over z 0";
    EXPECT_EQ(PixelAt(228, 160), (Pixel{255, 0, 0, 255})) << "the larger square beside it";
}

// The built font through its own material: the ink lies in the measured rectangle,
// and a pixel offset below one half leaves the frame as it was.
TEST_F(GUIElementReadback, TextCentresOnItsPixelAndSnapsItsOffset)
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

    GUIText* text = MakeElement<GUIText>(kCentre, Vector3f(1.0F, 1.0F, 1.0F));
    text->SetText("HHHH");
    text->SetFont(font);
    text->SetAnchor(4);
    std::vector<std::vector<uint8_t>> frames;
    for (float offset : {0.0F, 0.4F, 0.6F})
    {
        text->SetPixelOffset(Vector2f(offset, 0.0F));
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearAll, black, 1.0F, 0);
        layer->Render();
        frames.push_back(Frame());
    }
    const std::array<int, 4> ink = LitBounds(frames[0]);
    const Rectf measured = text->GetScreenRect(Rectf(0.0F, 0.0F, float(kWidth), float(kHeight)));
    EXPECT_GE(float(ink[0]), measured.x - 1.0F);
    EXPECT_LE(float(ink[2]), measured.x + measured.width + 1.0F);
    EXPECT_GE(float(ink[1]), measured.y - 1.0F);
    EXPECT_LE(float(ink[3]), measured.y + measured.height + 1.0F);
    // Four equal letters centred on x = 480.
    EXPECT_NEAR(float(ink[0] + ink[2]) * 0.5F, 480.0F, 1.0F);
    EXPECT_EQ(frames[1], frames[0]) << "an offset of 0.4 still draws at 480";
    const std::array<int, 4> shifted = LitBounds(frames[2]);
    EXPECT_EQ(shifted[0], ink[0] + 1) << "0.6 draws at 481";
    EXPECT_EQ(shifted[2], ink[2] + 1);
    EXPECT_EQ(shifted[1], ink[1]);
}
