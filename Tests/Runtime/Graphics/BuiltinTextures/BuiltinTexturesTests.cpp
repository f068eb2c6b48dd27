/*
 * Checks the pixels, sampler settings, fallback IDs and shader bindings of the built-in textures,
 * and the light falloff curve on its own. The fixture creates the textures once against a
 * recording device. Tests then go from a shader parameter name to the texture ID bound on that
 * device, and from the ID to the live object whose pixels they read directly. The curve test needs
 * neither the device nor the fixture.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/LightFalloff.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Math/XorshiftRandom.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// The built-in textures are made once per run, so the whole suite shares one set
// on a device with the ES 2.0 answers: cube maps, no 3D textures, no Alpha16.
class BuiltinTexturesTest : public testing::Test
{
protected:
    // Order matters: the classes are registered before the registry is initialized, and the device
    // and its capabilities are in place before the textures are created against them. The falloff
    // test depends on Alpha16 being switched off here, since it expects the Alpha8 form.
    static void SetUpTestSuite()
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(Cubemap::kClassID, &Cubemap::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        s_Device = new RecordingGfxDevice(s_Trace);
        SetGfxDevice(s_Device);
        GetGraphicsCaps().hasCubemaps = true;
        GetGraphicsCaps().has3DTextures = false;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatAlpha16] = false;
        InitializeBuiltinTextures();
    }

    // Resolves a parameter name to its index, reads the texture ID the device currently holds
    // there, and looks up the live texture with that ID. The result is null when no live texture
    // has the ID, so callers that dereference it check it first.
    static Texture2D* TextureBoundTo(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(name, &index)) << name;
        const int textureID = s_Device->GetBuiltinParamValues().GetTexEnvParam(index).GetEffectiveTextureID();
        return FindTexture([textureID](Texture2D& t) { return t.GetTextureID() == textureID; });
    }

    // Returns the first live texture the predicate accepts, or null. The search covers derived
    // classes too: the fallback test finds the cube map through it.
    template<class Predicate>
    static Texture2D* FindTexture(Predicate predicate)
    {
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(kClassIDTexture2D, &objects, false);
        for (Object* object : objects)
            if (predicate(static_cast<Texture2D&>(*object)))
                return static_cast<Texture2D*>(object);
        return nullptr;
    }

    static int CountTextures()
    {
        std::vector<Object*> objects;
        return FindAllDerivedObjectPointers(kClassIDTexture2D, &objects, false);
    }

    static std::vector<std::string> s_Trace;
    static RecordingGfxDevice* s_Device;
};

std::vector<std::string> BuiltinTexturesTest::s_Trace;
RecordingGfxDevice* BuiltinTexturesTest::s_Device = nullptr;

// Address of one texel in the raw image data, with y counting stored rows. It assumes tightly
// packed rows of the data width, and a format with a whole number of bytes per pixel.
const uint8_t* Pixel(const Texture2D& texture, int x, int y)
{
    return texture.GetRawImageData() + (y * texture.GetDataWidth() + x) * GetBytesFromTextureFormat(texture.GetTextureFormat());
}
}

TEST_F(BuiltinTexturesTest, GreyRampSoftCircleAndFalloffContents)
{
    Texture2D* ramp = TextureBoundTo("grayscaleRamp");
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp, TextureBoundTo("greyscaleRamp"));
    // The ramp's value equals its x position in all four channels, so column 200 reads 200 four
    // times in both rows.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(std::vector<uint8_t>(4, 200), std::vector<uint8_t>(Pixel(*ramp, 200, row), Pixel(*ramp, 200, row) + 4));
    EXPECT_EQ(1, ramp->GetSettings().m_WrapMode);

    Texture2D* circle = GetBuiltinSoftCircleTexture();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(kTexFormatAlpha8, circle->GetTextureFormat());
    // The circle is centred on (32, 32) with radius 32 and falls off as 1 - d, where d is the
    // squared distance over the squared radius. At x = 48 that is (16 / 32)^2 = 0.25, and 0.75 *
    // 255 = 191.25 is stored as 191.
    EXPECT_EQ(255, *Pixel(*circle, 32, 32));
    EXPECT_EQ(0, *Pixel(*circle, 0, 32));
    // Half way to the edge: d = 0.25.
    EXPECT_EQ(191, *Pixel(*circle, 48, 32));

    Texture2D* falloff = GetBuiltinFalloffTexture();
    ASSERT_NE(falloff, nullptr);
    EXPECT_EQ(kTexFormatAlpha8, falloff->GetTextureFormat());
    EXPECT_EQ(1024, falloff->GetDataWidth());
    EXPECT_EQ(255, *Pixel(*falloff, 0, 0));
    // Column 512 lies half way along the range, where the curve gives 1 / 13.5, and 255 / 13.5 =
    // 18.9 rounds to 19.
    EXPECT_EQ(19, *Pixel(*falloff, 512, 0));
    EXPECT_EQ(0, *Pixel(*falloff, 1023, 0));
}

// The expected values follow 1 / (1 + 25 * x), so 0.5 gives 1 / 13.5 and 0.64 gives 1 / 17. Beyond
// 0.64 a linear fade to zero at 1 is multiplied in: at 0.82 it is (1 - 0.82) / 0.36 = 0.5, hence
// 0.5 / 21.5. Past the range the result stays at 0.
TEST(LightFalloff, CurveFadesToZeroAtTheRange)
{
    EXPECT_FLOAT_EQ(1.0F, LightFalloff(0.0F));
    EXPECT_FLOAT_EQ(1.0F / 13.5F, LightFalloff(0.5F));
    EXPECT_FLOAT_EQ(1.0F / 17.0F, LightFalloff(0.64F));
    EXPECT_NEAR(0.5F / 21.5F, LightFalloff(0.82F), 1e-6F);
    EXPECT_FLOAT_EQ(0.0F, LightFalloff(1.0F));
    EXPECT_FLOAT_EQ(0.0F, LightFalloff(1.5F));
}

TEST_F(BuiltinTexturesTest, RandomRotationFollowsTheGeneratorSeededWithZero)
{
    Texture2D* rotation = TextureBoundTo("corvid_RandomRotation16");
    ASSERT_NE(rotation, nullptr);
    XorshiftRandomState random;
    SeedXorshiftRandom(random, 0);
    for (int i = 0; i < 3; ++i)
    {
        // The low 23 bits of each draw, divided by 2^23, give a fraction of a full turn. One draw
        // is used per texel in x order, so a texture that consumed the generator differently would
        // fail from some texel on.
        const double angle = double(XorshiftRandom(random) & 0x7FFFFF) / 8388608.0 * 2.0 * 3.14159265358979;
        const double c = std::cos(angle) * 0.5 + 0.5;
        const double s = std::sin(angle) * 0.5;
        const uint8_t* pixel = Pixel(*rotation, i, 0);
        // A texel stores the 2 x 2 rotation matrix as cos, -sin, sin, cos, each mapped from -1..1
        // to 0..255. One step of tolerance absorbs rounding.
        EXPECT_NEAR(c * 255.0, pixel[0], 1.0) << i;
        EXPECT_NEAR((0.5 - s) * 255.0, pixel[1], 1.0) << i;
        EXPECT_NEAR((0.5 + s) * 255.0, pixel[2], 1.0) << i;
        EXPECT_EQ(pixel[0], pixel[3]) << i;
    }
}

TEST_F(BuiltinTexturesTest, FallbackIDsPerDimension)
{
    const int id2D = GetDefaultTextureIDForDimension(kTexDim2D);
    Texture2D* grey = FindTexture([id2D](Texture2D& t) { return t.GetTextureID() == id2D; });
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(16, grey->GetDataWidth());
    EXPECT_EQ(128, *Pixel(*grey, 5, 5));
    EXPECT_EQ(id2D, GetDefaultTextureIDForDimension(kTexDimAny));

    const int idCube = GetDefaultTextureIDForDimension(kTexDimCUBE);
    Texture2D* cube = FindTexture([idCube](Texture2D& t) { return t.GetTextureID() == idCube; });
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(4, cube->GetDimension());
    EXPECT_EQ(1, cube->GetSettings().m_WrapMode);

    // Dimensions without a fallback, and values outside the enum on either side, must give 0
    // rather than some texture's ID.
    for (int dimension : {int(kTexDimNone), int(kTexDim1D), int(kTexDim3D), -1, 6})
        EXPECT_EQ(0, GetDefaultTextureIDForDimension(dimension)) << dimension;
}

TEST_F(BuiltinTexturesTest, BindingsSetTheTexelSizeVectors)
{
    int whiteTexelSize = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("white_TexelSize", &whiteTexelSize));
    EXPECT_EQ(63, whiteTexelSize);
    const Vector4f& white = s_Device->GetBuiltinParamValues().GetVectorParam(whiteTexelSize);
    // A texel size vector holds 1 / width, 1 / height, width, height. The white texture is 4 x 4,
    // and the 256 x 2 ramp below gives 1/256, 0.5, 256, 2.
    EXPECT_EQ(Vector4f(0.25F, 0.25F, 4.0F, 4.0F), white);
    int rampTexelSize = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("greyscaleRamp_TexelSize", &rampTexelSize));
    EXPECT_EQ(Vector4f(1.0F / 256.0F, 0.5F, 256.0F, 2.0F), s_Device->GetBuiltinParamValues().GetVectorParam(rampTexelSize));

    EXPECT_EQ(GetBuiltinWhiteTexture(), TextureBoundTo("white"));
    for (const char* name : {"black", "lightmap", "corvid_Lightmap", "corvid_LightmapInd", "corvid_LightmapThird"})
        EXPECT_EQ(GetBuiltinBlackTextureID(), TextureBoundTo(name)->GetTextureID()) << name;
    EXPECT_EQ(TextureBoundTo("gray"), TextureBoundTo("grey"));
    const uint8_t* bump = Pixel(*TextureBoundTo("bump"), 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{127, 127, 255, 127}), std::vector<uint8_t>(bump, bump + 4));
    Texture2D* red = TextureBoundTo("red");
    EXPECT_TRUE(red->HasMipMap());
    EXPECT_EQ(0, red->GetSettings().m_Aniso);
}

TEST_F(BuiltinTexturesTest, SecondInitializationMakesNothing)
{
    const int before = CountTextures();
    const size_t uploads = s_Device->uploads.size();
    // The fixture has already run the first initialization, so this call is a repeat whichever
    // test runs first. Neither a new object nor another upload may result.
    InitializeBuiltinTextures();
    EXPECT_EQ(before, CountTextures());
    EXPECT_EQ(uploads, s_Device->uploads.size());
}
