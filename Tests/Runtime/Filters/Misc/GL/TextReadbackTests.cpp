#include <GLES2/gl2.h>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextQuadLayout.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/EngineObjects.h"
#include "Tools/ContentBuilder/BuiltinFont.h"

namespace
{
class TextClassEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<Shader>();
        RegisterTestClass<Corvid::Material>();
        RegisterTestClass<Texture2D>();
        RegisterTestClass<Font>();
        InitializeClassRegistry();
    }
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new TextClassEnvironment);

template<class T>
T* MakeRow(const char* name)
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    object->SetName(name);
    return object;
}

struct PixelRect
{
    float left, bottom, right, top;
    bool Contains(float x, float y) const { return x >= left && x <= right && y >= bottom && y <= top; }
};

// The same frame on each GL device: the ES 2.0 one through its generated programs, the
// ES 1.1 one through GL's texture environment.
template<class DeviceFixture>
class TextReadback : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        SetGfxDevice(&this->Device());
        InitShaderRuntime();
    }
    void TearDown() override
    {
        DestroyAllObjectsOf({kClassIDFont, kClassIDMaterial, kClassIDTexture, kClassIDShader}, Shader::GetDefaultShader());
        Shader::DestroyErrorShader();
        ClearFixedFunctionProgramCaches();
        SetGfxDevice(nullptr);
        DeviceFixture::TearDown();
    }
};

using GLDevices = testing::Types<GLES20DeviceFixture, GLES11DeviceFixture>;
TYPED_TEST_SUITE(TextReadback, GLDevices);
}

// The built font's H and i through a dynamic chunk of positions and first texture
// coordinates, drawn with the font's material one unit per pixel from the top-left
// corner: every inked pixel lies in one of the two quads, and each quad has ink.
TYPED_TEST(TextReadback, InkOnlyInsideTheGlyphQuads)
{
    Shader* shader = MakeRow<Shader>("Font.shader");
    Corvid::Material* material = MakeRow<Corvid::Material>(kBuiltinFontResourceName);
    Font* font = MakeRow<Font>(kBuiltinFontResourceName);
    Texture2D* texture = MakeRow<Texture2D>(kBuiltinFontResourceName);
    std::string text;
    ASSERT_TRUE(ReadFileToString(std::string(CORVID_CONTENT_DIR) + "/Resources/Font.shader", text));
    std::string problem;
    ASSERT_TRUE(MakeBuiltinFontResources({{"Font.shader", shader}, {kBuiltinFontResourceName, material}, {kBuiltinFontResourceName, font},
                                             {kBuiltinFontResourceName, texture}}, problem)) << problem;
    testing::internal::CaptureStdout();
    shader->SetScriptText(text);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(shader->IsSupported());
    texture->WakeUp(kWakeUpCreatedByCode);
    material->WakeUp(kWakeUpCreatedByCode);
    font->WakeUp(kWakeUpCreatedByCode);
    ASSERT_EQ(font->m_DefaultMaterial.Resolve(), material);

    TextQuadLayout layout;
    layout.SetFont(font);
    layout.tabSize = 32.0F;
    layout.lineSpacing = 1.0F;
    layout.SetText("Hi");
    ASSERT_TRUE(layout.PrepareGlyphs());
    DynamicVBO& chunks = *this->Device().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(chunks.GetChunk(kChannelMaskVertex | kChannelMaskTexCoord0, 8, 12, kDrawIndexedTriangles, &vertices, &indices));
    const TextQuadLayout::Output output = layout.Generate(static_cast<TextVertex*>(vertices), static_cast<uint16_t*>(indices));
    ASSERT_EQ(output.vertexCount, 8);
    ASSERT_EQ(output.indexCount, 12);
    PixelRect quads[2];
    for (int q = 0; q < 2; ++q)
    {
        const TextVertex* quad = static_cast<const TextVertex*>(vertices) + 4 * q;
        quads[q] = PixelRect{quad[0].position.x, quad[2].position.y, quad[2].position.x, quad[0].position.y};
    }
    chunks.ReleaseChunk(8, 12);

    const float black[4] = {0, 0, 0, 1};
    this->Device().Clear(kGfxClearAll, black, 1.0F, 0);
    Matrix4x4f projection;
    Matrix4x4SetOrtho(projection, 0.0F, float(TestFixture::kSize), -float(TestFixture::kSize), 0.0F, -1.0F, 1.0F);
    this->Device().SetProjectionMatrix(projection);
    this->Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
    this->Device().SetWorldMatrix(Matrix4x4f::identity.m_Data);
    const ChannelAssigns* channels = material->ApplyPassState(0, 0);
    ASSERT_NE(channels, nullptr);
    chunks.DrawChunk(*channels, output.indexCount / 3);

    int inkInQuad[2] = {0, 0};
    for (int y = 0; y < TestFixture::kSize; ++y)
        for (int x = 0; x < TestFixture::kSize; ++x)
        {
            const int ink = this->ReadPixel(x, y)[0];
            if (ink == 0)
                continue;
            // Pixel centres in layout units: y runs down from the top edge.
            const float cx = float(x) + 0.5F;
            const float cy = float(y) + 0.5F - float(TestFixture::kSize);
            const bool inH = quads[0].Contains(cx, cy);
            const bool inI = quads[1].Contains(cx, cy);
            EXPECT_TRUE(inH || inI) << "ink " << ink << " at " << x << ", " << y;
            inkInQuad[0] += inH ? ink : 0;
            inkInQuad[1] += inI ? ink : 0;
        }
    EXPECT_GT(inkInQuad[0], 0);
    EXPECT_GT(inkInQuad[1], 0);
}
