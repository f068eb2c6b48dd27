/*
 * Checks what the forward, vertex and always passes leave behind for shaders: builtin vectors and
 * matrices, light slots and global keywords. The pass tests build a light block or a list of
 * lights, run the setup calls and read the results back through the test device. Values and
 * keywords persist from one setup call to the next, so some tests leave stale state on purpose and
 * check that the following pass replaces it.
 */
#include <vector>
#include "LightTestSupport.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/PassLightSetup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// A forward block with its lights behind it, as the light manager lays it out.
struct BlockWithLights
{
    // SetupForwardBasePass gets only the block and finds the light pointers in the memory right
    // behind it, so lights has to stay the next member.
    ForwardLightsBlock block;
    Light* lights[8];
};

BlockWithLights MakeBlock(const ColorRGBAf& ambient)
{
    BlockWithLights made = {};
    // The first three entries are the constant terms of red, green and blue. An ambient red of 0.2
    // is stored as about 0.709, and the base pass scales it back to 0.2 in the w of corvid_SHAr.
    made.block.sh[0] = ambient.r * 3.5449078F;
    made.block.sh[1] = ambient.g * 3.5449078F;
    made.block.sh[2] = ambient.b * 3.5449078F;
    made.block.pixelFade = 1.0F;
    made.block.vertexFade = 1.0F;
    return made;
}
}

TEST_F(LightTest, TheBuiltinIndicesNameTheirVectors)
{
    const struct
    {
        const char* name;
        int index;
    } vectors[] = {
        {"_WorldSpaceLightPos0", kShaderVecWorldSpaceLightPos0}, {"_LightColor0", kShaderVecPixelLightColor0},
        {"corvid_SHAr", kShaderVecSHAr}, {"corvid_SHBr", kShaderVecSHBr}, {"corvid_SHC", kShaderVecSHC},
        {"corvid_4LightPosX0", kShaderVec4LightPosX0}, {"corvid_4LightAtten0", kShaderVec4LightAtten0},
        {"corvid_LightColor0", kShaderVecLightColor0},
    };
    for (const auto& v : vectors)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(v.name, &index));
        EXPECT_EQ(v.index, index) << v.name;
    }
    int matrix = -1;
    EXPECT_TRUE(FindBuiltinMatrixParam("_LightMatrix0", &matrix));
    EXPECT_EQ(kShaderMatLightMatrix0, matrix);
}

TEST_F(LightTest, ABasePassWithoutLightsGetsTheAmbientAsSH)
{
    // Leftovers of an earlier pass: with no main light and no vertex lights, the base pass has to
    // switch the keyword off and zero the light colour itself.
    GetGlobalShaderKeywords().Enable(GetShaderKeywordIndex("VERTEXLIGHT_ON"));
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecPixelLightColor0, Vector4f(1, 1, 1, 1));
    const BlockWithLights made = MakeBlock(ColorRGBAf(0.2F, 0.4F, 0.6F, 1.0F));
    SetupForwardBasePass(made.block);
    EXPECT_NEAR(0.2F, device.Vector(kShaderVecSHAr).w, 1e-6F);
    EXPECT_NEAR(0.4F, device.Vector(kShaderVecSHAg).w, 1e-6F);
    EXPECT_NEAR(0.6F, device.Vector(kShaderVecSHAb).w, 1e-6F);
    EXPECT_EQ(0.0F, device.Vector(kShaderVecSHAr).x);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), device.Vector(kShaderVecSHC));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.Vector(kShaderVecPixelLightColor0));
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex("VERTEXLIGHT_ON")));
}

TEST_F(LightTest, VertexLightsOfTheBasePassFade)
{
    Light* a = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    Light* b = MakeLight(kLightPoint, Vector3f(4, 5, 6));
    b->SetRange(5.0F);
    b->SetColor(ColorRGBAf(1.0F, 0.5F, 0.0F, 1.0F));
    struct Case
    {
        const char* name;
        int vertexCount;
        float pixelFade, vertexFade;
        bool inserted;
        float first, second;
    };
    // Vertex light colours are doubled, so a white light gives 2. In the first row the repeated
    // light takes what the pixel light has lost, 2 x (1 - 0.25) = 1.5, and vertexFade leaves it
    // alone although it is also the last. In the second row the last light gets 2 x 0.5 = 1.
    const Case cases[] = {
        {"the faded pixel light repeated in front", 1, 0.25F, 0.5F, true, 2.0F * 0.75F, 0.0F},
        {"the last vertex light fades", 2, 1.0F, 0.5F, false, 2.0F, 2.0F * 0.5F},
    };
    for (const Case& c : cases)
    {
        BlockWithLights made = MakeBlock(ColorRGBAf(0, 0, 0, 1));
        made.block.pixelLightCount = 1;
        made.block.vertexLightCount = c.vertexCount;
        made.block.pixelFade = c.pixelFade;
        made.block.vertexFade = c.vertexFade;
        made.block.fadedLightInserted = c.inserted;
        // Pixel lights come first, so the vertex lights start at lights[1]; the first row counts
        // one of them and never reaches b.
        made.lights[0] = a;
        made.lights[1] = a;
        made.lights[2] = b;
        SetupForwardBasePass(made.block);
        EXPECT_FLOAT_EQ(c.first, device.Vector(kShaderVecLightColor0).x) << c.name;
        EXPECT_FLOAT_EQ(c.second, device.Vector(kShaderVecLightColor0 + 1).x) << c.name;
        EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex("VERTEXLIGHT_ON"))) << c.name;
    }
    EXPECT_FLOAT_EQ(0.5F, device.Vector(kShaderVecLightColor0 + 1).y) << "colour times the factor";
    // Each position vector holds one coordinate of four lights: x is 1 for a, 4 for b and 0 in the
    // unused slots. These checks see the state of the last row, which has two vertex lights.
    EXPECT_EQ(Vector4f(1, 4, 0, 0), device.Vector(kShaderVec4LightPosX0));
    EXPECT_EQ(Vector4f(3, 6, 0, 0), device.Vector(kShaderVec4LightPosZ0));
    EXPECT_EQ(Vector4f(0.25F, 1.0F, 1.0F, 1.0F), device.Vector(kShaderVec4LightAtten0)) << "unused slots attenuate by 1";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.Vector(kShaderVecLightColor0 + 2));
}

TEST_F(LightTest, MainAndAddPassLightsReachTheBuiltins)
{
    Light* sun = MakeLight(kLightDirectional);
    sun->SetIntensity(0.5F);
    sun->Precalc();
    BlockWithLights made = MakeBlock(ColorRGBAf(0, 0, 0, 1));
    made.block.mainLight = sun;
    SetupForwardBasePass(made.block);
    // w is 0 for a direction and 1 for a position. The unrotated light shines down +z, so the
    // vector towards it is (0, 0, -1).
    EXPECT_EQ(Vector4f(0, 0, -1, 0), device.Vector(kShaderVecWorldSpaceLightPos0)) << "towards the light";
    EXPECT_EQ(Vector4f(0.5F, 0.5F, 0.5F, 0.5F), device.Vector(kShaderVecPixelLightColor0));
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex("DIRECTIONAL")));

    Light* point = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    point->SetRange(2.0F);
    SetupForwardAddPass(*point, 0.25F);
    EXPECT_EQ(Vector4f(1, 2, 3, 1), device.Vector(kShaderVecWorldSpaceLightPos0));
    EXPECT_EQ(Vector4f(0.25F, 0.25F, 0.25F, 0.25F), device.Vector(kShaderVecPixelLightColor0));
    // Row 0 moves the light's x of 1 to the origin and then scales: (x - 1) / 2 = 0.5 x - 0.5.
    EXPECT_FLOAT_EQ(0.5F, device.Matrix(kShaderMatLightMatrix0).Get(0, 0));
    EXPECT_FLOAT_EQ(-0.5F, device.Matrix(kShaderMatLightMatrix0).Get(0, 3)) << "world to light, then 1 / range";
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex("POINT")));
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex("DIRECTIONAL")));
}

TEST_F(LightTest, VertexPassLightsStopAtTheDeviceAndAlwaysPassesClearEverything)
{
    std::vector<Light*> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(MakeLight(kLightPoint, Vector3f(float(i), 0, 0)));
    SetupVertexPassLights(6, six.data());
    // The whole trace is compared, so no other traced call may come before this. Of six lights the
    // first four get a slot, and the count is capped to match.
    EXPECT_EQ(std::vector<std::string>({"SetLight 0", "SetLight 1", "SetLight 2", "SetLight 3", "LightsInUse 4"}), device.trace);
    EXPECT_EQ(Vector4f(3, 0, 0, 1), device.lights[3].position);

    BlockWithLights made = MakeBlock(ColorRGBAf(1, 1, 1, 1));
    made.block.sh[10] = 2.0F;
    SetupForwardBasePass(made.block);
    SetupAlwaysPass();
    EXPECT_EQ(0, device.lightsInUse);
    for (int index = kShaderVecSHAr; index < kShaderVecSHC; ++index)
        EXPECT_EQ(Vector4f(0, 0, 0, 0), device.Vector(index)) << index;
    EXPECT_EQ(Vector4f(0, 0, 0, 1), device.Vector(kShaderVecSHC));
}
