/*
 * Checks how a texture environment builds its matrix, finds the texture it stands for and passes
 * both to the graphics device. Scale, offset and rotation feed the matrix and its identity flag,
 * while an assigned texture or a default looked up by name gives the effective texture ID.
 * PrepareTextureUnitState gathers the result into a TextureUnitState, which ApplyTextureUnitState
 * then sends to one unit. The matrix tests need only local objects; the others run on a fixture
 * because they use the built-in environments, the global property sheet or the device.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/TexEnv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/ShaderRuntimeTest.h"
#include "Tests/Support/LogCapture.h"

using Hueform::PropertySheet;

namespace
{
TEST(TexEnvMatrix, ScaleOffsetCenterAndRotation)
{
    struct Case
    {
        float sx, sy, ox, oy, cx, cy, degrees;
        // Expected entries, named by their index in the column-major matrix: 0, 1, 4 and 5 hold
        // scale and rotation, 12 and 13 the translation.
        float m0, m1, m4, m5, m12, m13;
    };
    // The translation is offset plus center minus the scaled and rotated center. In the first row
    // x gives 0.5 + 0.5 - 2 * 0.5 = 0 and y gives 0 + 0.5 - 1 = -0.5. In the last row the half
    // turn negates the center, so both give 0.5 + 0.5 = 1.
    const Case cases[] = {
        {2, 2, 0.5F, 0, 0.5F, 0.5F, 0, 2, 0, 0, 2, 0, -0.5F},
        {1, 1, 0, 0, 0, 0, 90, 0, -1, 1, 0, 0, 0},
        {1, 1, 0, 0, 0.5F, 0.5F, 180, -1, 0, 0, -1, 1, 1},
    };
    for (const Case& c : cases)
    {
        TexEnv env;
        env.SetScale(c.sx, c.sy);
        env.SetOffset(c.ox, c.oy);
        env.SetRotationCenter(c.cx, c.cy);
        env.SetRotation(c.degrees);
        const Matrix4x4f& m = env.GetMatrix();
        // Sines and cosines of right angles are not exact in floating point, so these entries need
        // a tolerance. The entries compared exactly below take no part in the 2D transform.
        EXPECT_NEAR(c.m0, m[0], 1e-6) << c.degrees;
        EXPECT_NEAR(c.m1, m[1], 1e-6) << c.degrees;
        EXPECT_NEAR(c.m4, m[4], 1e-6) << c.degrees;
        EXPECT_NEAR(c.m5, m[5], 1e-6) << c.degrees;
        EXPECT_NEAR(c.m12, m[12], 1e-6) << c.degrees;
        EXPECT_NEAR(c.m13, m[13], 1e-6) << c.degrees;
        EXPECT_EQ(1.0F, m[10]);
        EXPECT_EQ(1.0F, m[15]);
        EXPECT_EQ(0.0F, m[14]);
    }
}

TEST(TexEnvMatrix, NearIdentityValuesKeepTheIdentityFlag)
{
    TexEnv env;
    // A value this close to 1 is stored as exactly 1, not merely treated as identity, as GetScaleX
    // shows. The 1.00001 further down is far enough away to count as a real scale.
    env.SetScale(1.0000005F, 1.0F);
    EXPECT_TRUE(env.IsIdentityMatrix());
    EXPECT_EQ(1.0F, env.GetScaleX());
    env.SetOffset(5e-7F, -5e-7F);
    EXPECT_TRUE(env.IsIdentityMatrix());
    EXPECT_EQ(0.0F, env.GetOffsetX());
    env.SetRotation(5e-7F);
    EXPECT_TRUE(env.IsIdentityMatrix());

    TexEnv scaled;
    scaled.SetScale(1.00001F, 1.0F);
    EXPECT_FALSE(scaled.IsIdentityMatrix());

    // Without rotation a component writes its own entry, whatever the center.
    TexEnv offset;
    offset.SetRotationCenter(0.5F, 0.5F);
    // Component 2 is the x offset, which lands in matrix entry 12.
    offset.SetScaleOffsetComponent(2, 0.25F);
    EXPECT_EQ(0.25F, offset.GetMatrix()[12]);
    EXPECT_FALSE(offset.IsIdentityMatrix());
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own, apart from the
// matrix tests that run without it.
class TexEnvTest : public ShaderRuntimeTest
{
};

TEST_F(TexEnvTest, DimensionCheckOfAssignedTexture)
{
    TestTexture* cube = MakeTexture(kTexDimCUBE);
    // A default-constructed environment accepts every dimension tried here without a message, so
    // the log must still be empty after the cube map.
    TexEnv any;
    LogCapture log;
    any.AssignTexture(cube->GetTextureID(), cube->GetDimension(), cube, nullptr);
    EXPECT_TRUE(log.Messages().empty());

    TexEnv flat("white", kTexDim2D, kTexGenDisabled, nullptr);
    // A mismatch is reported but not refused: the cube map still becomes the effective texture,
    // and it now counts both environments as users.
    flat.AssignTexture(cube->GetTextureID(), cube->GetDimension(), cube, nullptr);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Error assigning cubemap texture to 2D texture property: Dimensions must match", log.Messages()[0]);
    EXPECT_EQ(cube->GetTextureID(), flat.GetEffectiveTextureID());
    EXPECT_EQ(2, cube->CountTexEnvUsers());
}

TEST_F(TexEnvTest, UnassignedEnvironmentTakesItsDefault)
{
    TestTexture* white = MakeTexture(kTexDim2D);
    GetBuiltinTexEnv(FastPropertyName("white"))->AssignTexture(white->GetTextureID(), kTexDim2D, white, nullptr);
    TestTexture* globalTex = MakeTexture(kTexDim2D);
    Hueform::GetGlobalProperties()->SetTexture(FastPropertyName("_GlobalDefault"), globalTex);

    TexEnv fromBuiltin("white", kTexDim2D, kTexGenDisabled, nullptr);
    // Texture ID 0 means that nothing is assigned, so the name given to the constructor decides.
    // Here it matches a built-in environment; _GlobalDefault below is found in the global sheet
    // instead.
    fromBuiltin.AssignTexture(0, kTexDimNone, nullptr, nullptr);
    EXPECT_EQ(white->GetTextureID(), fromBuiltin.GetEffectiveTextureID());

    TexEnv fromGlobal("_GlobalDefault", kTexDim2D, kTexGenDisabled, nullptr);
    fromGlobal.AssignTexture(0, kTexDimNone, nullptr, nullptr);
    EXPECT_EQ(globalTex->GetTextureID(), fromGlobal.GetEffectiveTextureID());

    TexEnv unresolved("_NoSuchTexture", kTexDimAny, kTexGenDisabled, nullptr);
    unresolved.AssignTexture(0, kTexDimNone, nullptr, nullptr);
    EXPECT_EQ(0, unresolved.GetEffectiveTextureID());
    // It draws the default texture of its declared dimension, as 2D when declared any.
    TextureUnitState state;
    PrepareTextureUnitState(unresolved, 7, nullptr, state);
    EXPECT_EQ(kTexDim2D, state.GetDimension());
    // Preparing the state leaves the environment itself reporting 2D, although it was declared as
    // any.
    EXPECT_EQ(kTexDim2D, unresolved.GetDimension());
    EXPECT_EQ(7, state.propertyName);
}

TEST_F(TexEnvTest, DimensionLookupFallsBackToDefaultThenGlobalThenDefaultEnvironment)
{
    const FastPropertyName name("_Reflection"), cubeDefault("_SkyCube");
    PropertySheet sheet;
    // The property will hold a 2D texture while its default names _SkyCube. A request for a cube
    // map thus cannot use the property's own texture and has to walk through the fallbacks.
    sheet.AddTextureProperty(name, TexEnv("_SkyCube", kTexDimAny, kTexGenDisabled, nullptr));
    sheet.SetTexture(name, MakeTexture(kTexDim2D));

    int source = -1;
    EXPECT_EQ(sheet.GetTexEnv(name), sheet.GetTexEnvForDimension(name, kTexDimAny, &source));
    EXPECT_EQ(PropertySheet::kSourceSheet, source);
    EXPECT_EQ(sheet.GetTexEnv(name), sheet.GetTexEnvForDimension(name, kTexDim2D, &source));

    // Wanted cube: nothing fits yet.
    EXPECT_EQ(Hueform::GetDefaultTexEnv(kTexDimCUBE), sheet.GetTexEnvForDimension(name, kTexDimCUBE, &source));
    // Even a failed lookup returns an environment, so the source value is what tells a fallback
    // from a real match.
    EXPECT_EQ(PropertySheet::kSourceNotFound, source);
    EXPECT_EQ(kTexDimCUBE, Hueform::GetDefaultTexEnv(kTexDimCUBE)->GetDeclaredDimension());

    // The global sheet's texture of the same name.
    PropertySheet& global = *Hueform::GetGlobalProperties();
    global.SetTexture(name, MakeTexture(kTexDimCUBE));
    EXPECT_EQ(global.GetTexEnv(name), sheet.GetTexEnvForDimension(name, kTexDimCUBE, &source));
    EXPECT_EQ(PropertySheet::kSourceGlobal, source);

    // The property's default comes before that.
    global.SetTexture(cubeDefault, MakeTexture(kTexDimCUBE));
    // Both global names now hold cube maps, so the result reveals which is tried first. The source
    // alone could not, as both answers come from the global sheet.
    EXPECT_EQ(global.GetTexEnv(cubeDefault), sheet.GetTexEnvForDimension(name, kTexDimCUBE, &source));
    EXPECT_EQ(PropertySheet::kSourceGlobal, source);

    // Built-in names answer from the device.
    const FastPropertyName white("white");
    GetBuiltinTexEnv(white)->AssignTexture(MakeTexture(kTexDim2D)->GetTextureID(), kTexDim2D, nullptr, nullptr);
    EXPECT_EQ(GetBuiltinTexEnv(white), sheet.GetTexEnvForDimension(white, kTexDim2D, &source));
    EXPECT_EQ(PropertySheet::kSourceBuiltin, source);

    int dimension = 0, texGen = 0;
    // A property that was never set overwrites both zeros with -1. For a set one, the dimension is
    // that of its texture, here 2D, not the declared any.
    sheet.GetTexGenInfo(FastPropertyName("_NeverSet"), dimension, texGen);
    EXPECT_EQ(-1, dimension);
    EXPECT_EQ(-1, texGen);
    sheet.GetTexGenInfo(name, dimension, texGen);
    EXPECT_EQ(kTexDim2D, dimension);
}

TEST_F(TexEnvTest, UnitsFromEightOnGetNoTextureTransform)
{
    TestTexture* texture = MakeTexture(kTexDim2D);
    // The last two arguments are the texture's own UV scale. They turn up in matrix entries 0 and
    // 5 although the environment's scale is never set, so the prepared state is not identity.
    texture->Resize(4, 4, 0.5F, 0.25F);
    TexEnv env;
    env.SetTexGen(kTexGenEyeLinear);
    env.AssignTexture(texture->GetTextureID(), kTexDim2D, texture, nullptr);

    TextureUnitState state;
    PrepareTextureUnitState(env, -1, nullptr, state);
    EXPECT_FALSE(state.identityMatrix);
    EXPECT_EQ(0.5F, state.matrix[0]);
    EXPECT_EQ(0.25F, state.matrix[5]);
    EXPECT_EQ(kTexGenEyeLinear, state.GetTexGen());

    // Unit 8 sits right on the limit, so an off-by-one in the comparison would show. Clearing the
    // record each time keeps the calls of one unit out of the next list.
    for (int unit : {3, 8, 9})
    {
        device.textureCalls.clear();
        ApplyTextureUnitState(unit, state);
        std::vector<std::string> calls;
        for (const RecordingGfxDevice::TextureCall& call : device.textureCalls)
            calls.push_back(call.name);
        const std::vector<std::string> expected = unit < 8
            ? std::vector<std::string>{"SetTexture", "SetTextureTransform", "SetTextureBias"}
            : std::vector<std::string>{"SetTexture", "SetTextureBias"};
        EXPECT_EQ(expected, calls) << unit;
        EXPECT_EQ(texture->GetTextureID(), device.textureCalls[0].textureID);
    }
}
}

namespace
{
TEST_F(TexEnvTest, StageMatrixPropertyReplacesTheEnvironmentMatrix)
{
    const FastPropertyName tex("_StageTex"), rotation("_StageRotation");
    PropertySheet sheet;
    sheet.SetTexture(tex, MakeTexture(kTexDim2D));
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix[12] = 0.5F;
    sheet.SetMatrix(rotation, matrix);

    // Passing the matrix property's index ties it to the environment, which gives up its identity
    // flag even though its own scale and offset were never touched.
    TexEnv* env = sheet.GetTexEnvForBinding(tex, rotation.index);
    ASSERT_EQ(sheet.GetTexEnv(tex), env);
    EXPECT_FALSE(env->IsIdentityMatrix());
    TextureUnitState state;
    PrepareTextureUnitState(*env, tex.index, &sheet, state);
    // The 0.5 can only come from the _StageRotation matrix in the sheet passed to
    // PrepareTextureUnitState.
    EXPECT_EQ(0.5F, state.matrix[12]);
    EXPECT_FALSE(state.identityMatrix);
}

TEST_F(TexEnvTest, ThreeDAndCubeDimensionsNeedTheCaps)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so they are copied here and put back at the end.
    // The checks between use EXPECT, which carries on after a failure and still reaches the
    // restore.
    const GraphicsCaps saved = caps;
    caps.has3DTextures = false;
    caps.hasCubemaps = true;
    // Each cap governs its own dimension: without 3D textures, cube maps, 2D and any remain
    // supported.
    EXPECT_FALSE(TexEnv::IsDimensionSupported(kTexDim3D));
    EXPECT_TRUE(TexEnv::IsDimensionSupported(kTexDimCUBE));
    EXPECT_TRUE(TexEnv::IsDimensionSupported(kTexDim2D));
    EXPECT_TRUE(TexEnv::IsDimensionSupported(kTexDimAny));
    caps.hasCubemaps = false;
    EXPECT_FALSE(TexEnv::IsDimensionSupported(kTexDimCUBE));
    caps = saved;
}
}
