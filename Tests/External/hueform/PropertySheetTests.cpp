/*
 * Tests the property sheet, which stores floats, vectors, matrices and textures under property
 * names. A lookup that misses in the sheet falls back to the global properties or the device's
 * built-in parameters, and can report which of them answered. Setting a texture also maintains two
 * companion vectors, named with _ST and _TexelSize, and registers a texture environment as a user
 * of the texture, so that a later change of its UV scale reaches the sheet. Copying and releasing
 * sheets must keep those registrations in step.
 */
#include <gtest/gtest.h>
#include <string>
#include "External/hueform/PropertySheet.h"
#include "Tests/Support/ShaderRuntimeTest.h"
#include "Tests/Support/LogCapture.h"

using Hueform::PropertySheet;

CORVID_IMPLEMENT_CLASS(TestTexture)

namespace
{
Vector4f V(float x, float y, float z, float w)
{
    return Vector4f(x, y, z, w);
}

class PropertySheetTest : public ShaderRuntimeTest
{
protected:
    PropertySheet& Global() { return *Hueform::GetGlobalProperties(); }
};

TEST_F(PropertySheetTest, LookupsFallBackAndTellWhereTheValueCameFrom)
{
    const FastPropertyName onlyGlobal("_OnlyGlobal"), both("_Both"), nowhere("_Nowhere"), time("_Time");
    Global().SetVector(onlyGlobal, V(1, 2, 3, 4));
    Global().SetVector(both, V(5, 5, 5, 5));
    // This name gets a global vector and a global float, while the sheet will first hold only the
    // vector. Each kind must fall back on its own, so the float still comes from the global 7
    // until the sheet has one.
    Global().SetFloat(both, 7.0F);
    device.GetBuiltinParamValues().SetVectorParam(time.BuiltinIndex(), V(9, 8, 7, 6));

    PropertySheet sheet;
    sheet.SetVector(both, V(6, 6, 6, 6));
    struct Case
    {
        FastPropertyName name;
        Vector4f value;
        int source;
    };
    // An uninitialised name and one that is not stored both read as zeros; only the source tells
    // them apart.
    const Case cases[] = {
        {both, V(6, 6, 6, 6), PropertySheet::kSourceSheet},
        {onlyGlobal, V(1, 2, 3, 4), PropertySheet::kSourceGlobal},
        {time, V(9, 8, 7, 6), PropertySheet::kSourceBuiltin},
        {FastPropertyName(), V(0, 0, 0, 0), PropertySheet::kSourceNotInitialised},
        {nowhere, V(0, 0, 0, 0), PropertySheet::kSourceNotFound},
    };
    for (const Case& c : cases)
    {
        int source = -1;
        EXPECT_EQ(c.value, sheet.GetVector(c.name, &source)) << c.name.GetName();
        EXPECT_EQ(c.source, source) << c.name.GetName();
    }

    int source = -1;
    EXPECT_EQ(7.0F, sheet.GetFloat(both, &source));
    EXPECT_EQ(PropertySheet::kSourceGlobal, source);
    sheet.SetFloat(both, 3.0F);
    EXPECT_EQ(3.0F, sheet.GetFloat(both, &source));
    EXPECT_EQ(PropertySheet::kSourceSheet, source);
    // A built-in float is the first component of the built-in vector.
    EXPECT_EQ(9.0F, sheet.GetFloat(time, &source));
    EXPECT_EQ(PropertySheet::kSourceBuiltin, source);

    // An absent matrix reads as the identity and not as zeros, seen here in element 5, which lies
    // on the diagonal.
    EXPECT_EQ(Matrix4x4f::identity.m_Data[5], sheet.GetMatrix(nowhere, &source).m_Data[5]);
    EXPECT_EQ(PropertySheet::kSourceNotFound, source);
    // A texture index beyond the matrix table reads the default, not past the table.
    EXPECT_EQ(&Matrix4x4f::identity, &sheet.GetMatrix(FastPropertyName("corvid_RandomRotation16"), &source));
}

TEST_F(PropertySheetTest, VectorComponentOfAnAbsentNameStartsFromZeros)
{
    PropertySheet sheet;
    const FastPropertyName name("_Partial");
    sheet.SetVectorComponent(name, 2, 5.0F);
    EXPECT_EQ(V(0, 0, 5, 0), sheet.GetVector(name));
    // The vector exists by now, so this write must keep the 5 in z and not start again from zeros.
    sheet.SetVectorComponent(name, 0, 1.0F);
    EXPECT_EQ(V(1, 0, 5, 0), sheet.GetVector(name));
    EXPECT_TRUE(sheet.HasProperty(name));
    // Marking a name as a colour stores no value for it, so HasProperty stays false.
    sheet.AddColorName(FastPropertyName("_ColorOnly"));
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName("_ColorOnly")));
    EXPECT_TRUE(sheet.IsColor(FastPropertyName("_ColorOnly")));
}

TEST_F(PropertySheetTest, TextureCompanionsFollowScaleOffsetAndUVScale)
{
    PropertySheet sheet;
    const FastPropertyName mainTex("_MainTex");
    TestTexture* texture = MakeTexture(kTexDim2D, 8, 4);
    // The texture starts with a UV scale of (0.5, 1). _ST holds the scale that was set times this
    // one, so 2 and 2 become 1 and 2.
    texture->Resize(8, 4, 0.5F, 1.0F);

    sheet.SetTextureFull(mainTex, texture, 2, 2, 0.25F, 0, 0, 0, 0);
    EXPECT_EQ(V(1, 2, 0.25F, 0), sheet.GetVector(FastPropertyName("_MainTex_ST")));
    // The texel size holds the reciprocals followed by the size itself: 1/8, 1/4, 8, 4.
    EXPECT_EQ(V(0.125F, 0.25F, 8, 4), sheet.GetVector(FastPropertyName("_MainTex_TexelSize")));
    EXPECT_EQ(texture->GetTextureID(), sheet.GetTexEnv(mainTex)->GetTextureID());

    // The texture's UV scale reaches _ST through its users.
    texture->ChangeUVScale(1.0F, 0.5F);
    // The scale of 2 and 2 is remembered, so the new UV scale gives 2 * 1 = 2 and 2 * 0.5 = 1
    // without another call on the sheet. The offset is left unscaled.
    EXPECT_EQ(V(2, 1, 0.25F, 0), sheet.GetVector(FastPropertyName("_MainTex_ST")));
    // Component 1 is the y scale: 4 times the UV scale of 0.5 gives 2.
    sheet.SetTextureScaleOffsetComponent(mainTex, 1, 4.0F);
    EXPECT_EQ(2.0F, sheet.GetVector(FastPropertyName("_MainTex_ST")).y);

    // A null texture returns both companions to their defaults, dropping the scale and offset set
    // above, and takes the environment off the old texture's user list.
    sheet.SetTexture(mainTex, nullptr);
    EXPECT_EQ(V(1, 1, 0, 0), sheet.GetVector(FastPropertyName("_MainTex_ST")));
    EXPECT_EQ(V(1, 1, 1, 1), sheet.GetVector(FastPropertyName("_MainTex_TexelSize")));
    EXPECT_FALSE(sheet.GetTexEnv(mainTex)->IsInTextureUsers());
    EXPECT_EQ(0, texture->CountTexEnvUsers());
}

TEST_F(PropertySheetTest, BuiltinTextureCompanionWritesTheDeviceVector)
{
    PropertySheet sheet;
    TestTexture* texture = MakeTexture(kTexDim2D, 16, 8);
    sheet.SetTexture(FastPropertyName("white"), texture);
    int index = -1;
    // The companion name is itself a built-in vector, so its value goes into the device's table
    // and the sheet keeps no entry for it.
    ASSERT_TRUE(FindBuiltinVectorParam("white_TexelSize", &index));
    EXPECT_EQ(V(1.0F / 16, 1.0F / 8, 16, 8), device.GetBuiltinParamValues().GetVectorParam(index));
    EXPECT_EQ(0u, sheet.GetVectors().count(FastPropertyName("white_TexelSize").index));
}

TEST_F(PropertySheetTest, DimensionMismatchIsReportedAndKept)
{
    PropertySheet sheet;
    const FastPropertyName anyTex("_AnyTex"), cubeTex("_CubeTex");
    // This property is declared as a cubemap, while _AnyTex is unknown to the sheet and so has no
    // dimension to conflict with.
    sheet.AddTextureProperty(cubeTex, TexEnv("white", kTexDimCUBE, kTexGenDisabled, nullptr));
    TestTexture* flat = MakeTexture(kTexDim2D);

    LogCapture log;
    sheet.SetTexture(anyTex, flat);
    EXPECT_TRUE(log.Messages().empty());
    sheet.SetTexture(cubeTex, flat);
    // One assignment logs twice, first without and then with the property name, and the order
    // counts.
    const std::vector<std::string> expected = {
        "Error assigning 2D texture to cubemap texture property: Dimensions must match",
        "Error assigning 2D texture to cubemap texture property '_CubeTex': Dimensions must match",
    };
    EXPECT_EQ(expected, log.Messages());
    // The mismatch does not refuse the texture: the environment takes over both its ID and its 2D
    // dimension.
    EXPECT_EQ(flat->GetTextureID(), sheet.GetTexEnv(cubeTex)->GetTextureID());
    EXPECT_EQ(kTexDim2D, sheet.GetTexEnv(cubeTex)->GetDimension());
}

TEST_F(PropertySheetTest, CopyHasItsOwnEnvironmentsAndCompanions)
{
    PropertySheet* source = new PropertySheet;
    const FastPropertyName tex("_CopiedTex"), tint("_Tint");
    source->SetFloat(FastPropertyName("_Gloss"), 0.5F);
    source->SetVector(tint, V(1, 0, 0, 1));
    source->AddColorName(tint);
    TestTexture* texture = MakeTexture(kTexDim2D, 2, 2);
    source->SetTextureFull(tex, texture, 3, 3, 0, 0, 0, 0, 0);

    PropertySheet* copy = new PropertySheet(*source);
    EXPECT_EQ(nullptr, copy->GetOwnerMaterial());
    EXPECT_EQ(0.5F, copy->GetFloat(FastPropertyName("_Gloss")));
    EXPECT_TRUE(copy->IsColor(tint));
    ASSERT_NE(nullptr, copy->GetTexEnv(tex));
    // The copy needs an environment of its own, with the copy as owner, which is why the texture
    // now counts two users.
    EXPECT_NE(source->GetTexEnv(tex), copy->GetTexEnv(tex));
    EXPECT_EQ(copy, copy->GetTexEnv(tex)->GetOwner());
    EXPECT_EQ(3.0F, copy->GetTexEnv(tex)->GetScaleX());
    EXPECT_EQ(2, texture->CountTexEnvUsers());
    EXPECT_EQ(V(3, 3, 0, 0), copy->GetVector(FastPropertyName("_CopiedTex_ST")));
    // scaleOffset points into the vector stored in the copy's own map. A pointer into the source's
    // map would dangle once the source is released, and stored vectors must keep their address
    // while the texture entry uses them.
    EXPECT_EQ(&copy->GetVectors().at(FastPropertyName("_CopiedTex_ST").index).x, copy->FindTexture(tex)->scaleOffset);

    // Releasing one sheet takes only its own environment off the texture, so the count goes from 2
    // to 1 and then to 0.
    copy->Release();
    EXPECT_EQ(1, texture->CountTexEnvUsers());
    source->Release();
    EXPECT_EQ(0, texture->CountTexEnvUsers());
}

TEST_F(PropertySheetTest, MemoryUsageCountsEachKind)
{
    PropertySheet sheet;
    // An empty sheet already counts 132, and stored entries are added on top.
    EXPECT_EQ(132, sheet.GetMemoryUsage());
    sheet.SetFloat(FastPropertyName("_MemFloat"), 1);
    sheet.AddColorName(FastPropertyName("_MemColor"));
    sheet.SetVector(FastPropertyName("_MemColor"), V(1, 1, 1, 1));
    sheet.SetMatrix(FastPropertyName("_MemMatrix"), Matrix4x4f::identity);
    // A texture brings its two companion vectors.
    sheet.SetTexture(FastPropertyName("_MemTex"), nullptr);
    // The float and the colour name count 8 each, three vectors 20 each (one set here and two
    // companions), the matrix 68 and the texture 16: 132 + 16 + 60 + 68 + 16 = 292.
    EXPECT_EQ(132 + 8 * 2 + 20 * 3 + 68 + 16, sheet.GetMemoryUsage());
}
}
