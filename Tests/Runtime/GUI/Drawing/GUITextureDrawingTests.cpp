/*
 * Draws textured rectangles into a recording device and checks the vertices, indices and material
 * that come out. The fixture prepares the builtin resources and one 16 by 16 texture, so border
 * texture coordinates come in sixteenths. Each test calls DrawGUITexture and then reads
 * device.draws, where one accepted call is one entry; tests that draw repeatedly clear that list
 * themselves. The last test looks at the material's properties instead, because the texture is
 * handed over through them.
 */
#include "GUIDrawingTest.h"
#include "External/hueform/PropertySheet.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GUITextureDrawing : public GUIDrawingTest
{
protected:
    void SetUp() override
    {
        GUIDrawingTest::SetUp();
        MakeBuiltins(false);
        texture = MakeTestTexture(16, 16);
    }
    Texture2D* texture = nullptr;
};

const ColorRGBA32 kWhite(255, 255, 255, 255);
}

TEST_F(GUITextureDrawing, ColoursConvertClampedAndRounded)
{
    // Channels are clamped to 0..1 before scaling: 1.2 gives 255 and -0.1 gives 0. 0.5 * 255 is
    // 127.5, which rounds up to 128.
    EXPECT_EQ(ConvertToColorRGBA32(ColorRGBAf(1.2F, -0.1F, 0.5F, 1.0F)), ColorRGBA32(255, 0, 128, 255));
}

// Corners of a plain quad: bottom-left first, the texture's bottom at the rectangle's bottom.
TEST_F(GUITextureDrawing, APlainRectangleIsOneQuadWithEdgesRoundedByFloor)
{
    // The edge is floor(x + 0.5), so halves go up on both sides of zero: -0.5 gives 0 and -1.5
    // gives -1. Rounding halves away from zero would give -1 and -2 instead.
    const struct
    {
        float x;
        float left;
    } cases[] = {{10.5F, 11.0F}, {-0.5F, 0.0F}, {-0.7F, -1.0F}, {-1.0F, -1.0F}, {-1.5F, -1.0F}, {-2.0F, -2.0F}};
    for (const auto& c : cases)
    {
        device.draws.clear();
        DrawGUITexture(Rectf(c.x, 5.0F, 20.0F, 10.0F), texture, Rectf(0.0F, 0.0F, 1.0F, 1.0F), 0, 0, 0, 0, kWhite, nullptr);
        ASSERT_EQ(device.draws.size(), 1U);
        const GUIDraw& draw = device.draws[0];
        ASSERT_EQ(draw.vertices.size(), 4U);
        EXPECT_EQ(draw.triangles, 2);
        EXPECT_EQ(draw.vertices[0].position.x, c.left) << c.x;
        EXPECT_EQ(draw.vertices[1].position.x, c.left + 20.0F) << c.x;
    }
    // The loop leaves the draw of its last case, x = -2: the left edge is -2, the right -2 + 20 =
    // 18, and the bottom 5 + 10 = 15, since y grows downwards.
    const GUIDraw& draw = device.draws[0];
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(draw.vertices[0].position, Vector3f(-2.0F, 15.0F, 0.0F));
    EXPECT_EQ(draw.vertices[0].uv, Vector2f(0.0F, 0.0F));
    EXPECT_EQ(draw.vertices[3].position, Vector3f(18.0F, 5.0F, 0.0F));
    EXPECT_EQ(draw.vertices[3].uv, Vector2f(1.0F, 1.0F));
    EXPECT_EQ(draw.vertices[2].color, kWhite);
}

TEST_F(GUITextureDrawing, BordersKeepTheirPixelsAndStretchTheMiddle)
{
    // The borders are passed as left, right, top, bottom. Columns fall at 4 and 100 - 4 = 96, rows
    // at 40 - 6 = 34 and 2.
    DrawGUITexture(Rectf(0.0F, 0.0F, 100.0F, 40.0F), texture, Rectf(0.0F, 0.0F, 1.0F, 1.0F), 4, 4, 2, 6, kWhite, nullptr);
    ASSERT_EQ(device.draws.size(), 1U);
    const GUIDraw& draw = device.draws[0];
    // Rows run up the screen from the rectangle's bottom: bottom border 6, top border 2.
    ASSERT_NO_FATAL_FAILURE(ExpectBorderedGrid(draw, {0.0F, 4.0F, 96.0F, 100.0F}, {40.0F, 34.0F, 2.0F, 0.0F}, {0.0F, 0.25F, 0.75F, 1.0F},
        {0.0F, 6.0F / 16.0F, 1.0F - 2.0F / 16.0F, 1.0F}));
    // Sixteen vertices in rows of four: the first cell joins 0 and 1 to 4 and 5 in the row above,
    // and the last cell ends at vertex 15.
    EXPECT_EQ(std::vector<uint16_t>(draw.indices.begin(), draw.indices.begin() + 6), (std::vector<uint16_t>{0, 4, 1, 1, 4, 5}));
    EXPECT_EQ(draw.indices.back(), 15);
}

TEST_F(GUITextureDrawing, ANullTextureOrARefusedChunkDrawsNothing)
{
    LogCapture log;
    DrawGUITexture(Rectf(0.0F, 0.0F, 10.0F, 10.0F), nullptr, kWhite, nullptr);
    EXPECT_EQ(log.Count("DrawGUITexture: texture is null"), 1);
    device.chunks.refuse = true;
    DrawGUITexture(Rectf(0.0F, 0.0F, 10.0F, 10.0F), texture, kWhite, nullptr);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(GUITextureDrawing, TheGivenMaterialDrawsOrElseTheGUITextureMaterial)
{
    Corvid::Material* guiMaterial = GetGUITextureMaterial();
    EXPECT_STREQ(guiMaterial->GetName(), GetBuiltinResource<Shader>("Internal-GUITexture.shader")->GetName());
    EXPECT_EQ(guiMaterial->GetObjectFlags(), 13);
    DrawGUITexture(Rectf(0.0F, 0.0F, 10.0F, 10.0F), texture, kWhite, nullptr);
    EXPECT_EQ(guiMaterial->GetProperties().GetTexEnv(FastPropertyName("_MainTex"))->GetTextureID(), texture->GetTextureID());
    Corvid::Material* other = Corvid::Material::NewForShader(GetBuiltinResource<Shader>("Internal-GUITextureBlit.shader"), 13);
    Texture2D* second = MakeTestTexture(8, 8);
    DrawGUITexture(Rectf(0.0F, 0.0F, 10.0F, 10.0F), second, kWhite, other);
    EXPECT_EQ(other->GetProperties().GetTexEnv(FastPropertyName("_MainTex"))->GetTextureID(), second->GetTextureID());
    // Drawing with another material must leave the shared one alone, so it still holds the first
    // texture.
    EXPECT_EQ(guiMaterial->GetProperties().GetTexEnv(FastPropertyName("_MainTex"))->GetTextureID(), texture->GetTextureID());
}
