/*
 * Checks the saved form of shader properties, which keeps textures, floats and colours in three
 * maps keyed by name. Some tests lay out a record by hand from little-endian pieces, read it into
 * a sheet and compare the maps, and in one case the bytes written back. Others run the id remap
 * and the type tree over a sheet. The last two move values between it and a run-time
 * PropertySheet: AddNewShaderProperties pulls missing defaults in, AssignTo pushes saved values
 * out. The active colour space is global, so the fixture puts it back after each test.
 */
#include <gtest/gtest.h>
#include <set>
#include "External/hueform/PropertySheet.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/CorvidPropertySheet.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/ShaderRuntimeTest.h"

namespace
{
using Hueform::PropertySheet;

// Packs the values back to back with no count in front, so the same helper serves a single float,
// a four-channel colour and a scale with its offset.
Bytes Floats(std::initializer_list<float> values)
{
    Bytes bytes;
    for (float value : values)
        bytes = Concat({bytes, LittleEndian(value)});
    return bytes;
}

// The texture reference takes two integers, the id and a zero. The four floats are scale x, scale
// y, offset x, offset y, so {2, 2, 0.5F, 0} reads back as scale (2, 2) and offset (0.5, 0).
Bytes TexEnvEntry(const std::string& name, int32_t textureFileID, std::initializer_list<float> scaleOffset)
{
    return Concat({StoredString(name), LittleEndian(textureFileID), LittleEndian(int32_t(0)), Floats(scaleOffset)});
}

class CorvidPropertySheetTest : public ShaderRuntimeTest
{
protected:
    void TearDown() override
    {
        // A test that switched to linear space would otherwise leave the next one converting its
        // colours.
        SetActiveColorSpace(kGammaColorSpace);
        ShaderRuntimeTest::TearDown();
    }

    // A texture property declared as a shader declares it, with a scale and offset.
    static void DeclareTexture(PropertySheet& sheet, const char* name, float scaleX, float scaleY, float offsetX, float offsetY)
    {
        TexEnv declared("white", kTexDim2D, 0, "");
        declared.SetScale(scaleX, scaleY);
        declared.SetOffset(offsetX, offsetY);
        declared.ComputeMatrix();
        sheet.AddTextureProperty(FastPropertyName(name), declared);
    }
};

// Answers with the id plus 100 and notes what it was asked, so a test sees both which references
// were visited and that the answer was stored: 5 turns into 105.
class RecordingRemap : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, int32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> seen;
};

TEST_F(CorvidPropertySheetTest, StoredSheetReadsBackByteForByteInPropertyIndexOrder)
{
    // Registered out of name order: maps follow the index, not the text.
    const FastPropertyName second("_ZSecondTex"), first("_AFirstTex"), shininess("_Shininess"), color("_Color");
    // Each map is a count followed by its entries, in the order textures, floats, colours.
    // _ZSecondTex stands first because it was registered first; a map sorted by text would write
    // _AFirstTex first and fail the byte comparison below.
    const Bytes stored = Concat({LittleEndian(int32_t(2)), TexEnvEntry("_ZSecondTex", 3, {2, 2, 0.5F, 0}),
        TexEnvEntry("_AFirstTex", 0, {1, 1, 0, 0}), LittleEndian(int32_t(1)), StoredString("_Shininess"), Floats({0.7F}),
        LittleEndian(int32_t(1)), StoredString("_Color"), Floats({1, 0.5F, 0.25F, 1})});

    CorvidPropertySheet sheet;
    // Comparing the consumed length with the record's length catches a read that stops early,
    // which the map checks alone could miss.
    EXPECT_EQ(ReadRecord(stored, sheet), stored.size());
    ASSERT_EQ(sheet.m_TexEnvs.size(), 2u);
    const CorvidTexEnv& env = sheet.m_TexEnvs.at(second);
    EXPECT_EQ(env.m_Texture.GetInstanceID(), 3);
    EXPECT_EQ(env.m_Scale, Vector2f(2, 2));
    EXPECT_EQ(env.m_Offset, Vector2f(0.5F, 0));
    EXPECT_EQ(sheet.m_Floats.at(shininess), 0.7F);
    EXPECT_EQ(sheet.m_Colors.at(color), ColorRGBAf(1, 0.5F, 0.25F, 1));
    EXPECT_EQ(WriteRecord(sheet), stored);

    // The rotation lives at run time only.
    sheet.m_TexEnvs.at(first).rotation = 45.0F;
    sheet.m_TexEnvs.at(first).rotationCenter = Vector2f(0.5F, 0.5F);
    CorvidPropertySheet back;
    ReadRecord(WriteRecord(sheet), back);
    EXPECT_EQ(back.m_TexEnvs.at(first).rotation, 0.0F);
    EXPECT_EQ(back.m_TexEnvs.at(first).rotationCenter, Vector2f(0, 0));
}

TEST_F(CorvidPropertySheetTest, FirstReadWinsOnDuplicateNamesAndEachReadStartsEmpty)
{
    CorvidPropertySheet sheet;
    // The record below stores zero colours, so this entry can only vanish if the read clears the
    // map before filling it.
    sheet.m_Colors[FastPropertyName("_Stale")] = ColorRGBAf(1, 1, 1, 1);
    // The second _Gloss is consumed but not stored: three entries leave two in the map, _Gloss
    // stays 1 rather than becoming 3, and the colour count after it is still found in the right
    // place.
    const Bytes stored = Concat({LittleEndian(int32_t(0)), LittleEndian(int32_t(3)), StoredString("_Gloss"), Floats({1}),
        StoredString("_Other"), Floats({2}), StoredString("_Gloss"), Floats({3}), LittleEndian(int32_t(0))});
    EXPECT_EQ(ReadRecord(stored, sheet), stored.size());
    EXPECT_EQ(sheet.m_Floats.size(), 2u);
    EXPECT_EQ(sheet.m_Floats.at(FastPropertyName("_Gloss")), 1.0F);
    EXPECT_TRUE(sheet.m_Colors.empty());
}

TEST_F(CorvidPropertySheetTest, ACountBeyondTheDataReadsAsEmpty)
{
    LogCapture log;
    CorvidPropertySheet sheet;
    // The first count claims 268,435,456 textures while just eight bytes follow. The read has to
    // leave the map empty instead of sizing it from that number.
    const Bytes stored = Concat({LittleEndian(int32_t(0x10000000)), LittleEndian(int32_t(0)), LittleEndian(int32_t(0))});
    ReadRecord(stored, sheet);
    EXPECT_TRUE(sheet.m_TexEnvs.empty());
}

TEST_F(CorvidPropertySheetTest, RemapVisitsOnlyTheTextureReferences)
{
    CorvidPropertySheet sheet;
    sheet.m_TexEnvs[FastPropertyName("_MainTex")].m_Texture.SetInstanceID(5);
    // An id of 0 is a null reference, and it is still handed to the remap.
    sheet.m_TexEnvs[FastPropertyName("_BumpMap")].m_Texture.SetInstanceID(0);
    sheet.m_Floats[FastPropertyName("_Cutoff")] = 0.5F;
    RecordingRemap remap;
    ReferenceRemapTransfer transfer(remap, 0, true);
    transfer.TransferRoot(sheet, "Record");
    // Compared as a multiset because visits follow the property index, not the id, and because a
    // reference visited twice would show up as an extra element.
    EXPECT_EQ(std::multiset<int32_t>(remap.seen.begin(), remap.seen.end()), (std::multiset<int32_t>{0, 5}));
    EXPECT_EQ(sheet.m_TexEnvs.at(FastPropertyName("_MainTex")).m_Texture.GetInstanceID(), 105);
    EXPECT_EQ(sheet.m_Floats.size(), 1u);
}

TEST_F(CorvidPropertySheetTest, TypeTreeNamesTheStoredShape)
{
    CorvidPropertySheet sheet;
    TypeTree tree;
    GenerateTypeTree(sheet, "CorvidPropertySheet", tree, 0);
    EXPECT_EQ(tree.m_Version, 2);
    // A map appears as an Array whose data is a pair, so a path steps through Array.data and then
    // first for the name or second for the value.
    const struct { const char* path; const char* type; } cases[] = {
        {"m_TexEnvs", "map"}, {"m_TexEnvs.Array", "Array"}, {"m_TexEnvs.Array.data", "pair"},
        {"m_TexEnvs.Array.data.first", "FastPropertyName"}, {"m_TexEnvs.Array.data.first.name", "string"},
        {"m_TexEnvs.Array.data.second", "CorvidTexEnv"}, {"m_TexEnvs.Array.data.second.m_Texture", "PPtr<Texture>"},
        {"m_TexEnvs.Array.data.second.m_Scale", "Vector2f"}, {"m_TexEnvs.Array.data.second.m_Offset", "Vector2f"},
        {"m_Floats.Array.data.second", "float"}, {"m_Colors.Array.data.second", "ColorRGBA"}};
    for (const auto& c : cases)
    {
        const TypeTree* node = FindInTypeTree(tree, c.path);
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_EQ(node->m_Type, c.type) << c.path;
    }
    // The rotation is not part of the record, so the tree must not describe it either, or the tree
    // would no longer match the stored bytes.
    EXPECT_EQ(FindInTypeTree(tree, "m_TexEnvs.Array.data.second.rotation"), nullptr);
}

TEST_F(CorvidPropertySheetTest, AddNewShaderPropertiesFillsOnlyWhatIsMissing)
{
    PropertySheet defaults;
    // The default scale of 3 differs from the 2 saved below, so an overwritten entry would be
    // noticed.
    DeclareTexture(defaults, "_MainTex", 3, 3, 0, 0);
    DeclareTexture(defaults, "_Detail", 4, 5, 0.25F, 0.75F);
    defaults.SetFloat(FastPropertyName("_Shininess"), 0.1F);
    defaults.SetFloat(FastPropertyName("_Cutoff"), 0.5F);
    defaults.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    // A colour is set as a plain vector; registering its name is what marks it as a colour and
    // brings it into the saved colours.
    defaults.AddColorName(FastPropertyName("_Color"));

    CorvidPropertySheet saved;
    saved.m_TexEnvs[FastPropertyName("_MainTex")].m_Scale = Vector2f(2, 2);
    saved.m_Floats[FastPropertyName("_Shininess")] = 0.9F;
    saved.AddNewShaderProperties(defaults);

    EXPECT_EQ(saved.m_TexEnvs.at(FastPropertyName("_MainTex")).m_Scale, Vector2f(2, 2));
    const CorvidTexEnv& detail = saved.m_TexEnvs.at(FastPropertyName("_Detail"));
    EXPECT_EQ(detail.m_Scale, Vector2f(4, 5));
    EXPECT_EQ(detail.m_Offset, Vector2f(0.25F, 0.75F));
    // The declaration's "white" does not become a saved reference. A filled-in entry takes the
    // scale and offset and leaves its texture null.
    EXPECT_TRUE(detail.m_Texture.IsNull());
    EXPECT_EQ(saved.m_Floats.at(FastPropertyName("_Shininess")), 0.9F);
    EXPECT_EQ(saved.m_Floats.at(FastPropertyName("_Cutoff")), 0.5F);
    // The textures' _ST and _TexelSize companions are no colours.
    ASSERT_EQ(saved.m_Colors.size(), 1u);
    EXPECT_EQ(saved.m_Colors.begin()->first, FastPropertyName("_Color"));
    EXPECT_EQ(saved.m_Colors.begin()->second, ColorRGBAf(1, 0, 0, 1));
}

TEST_F(CorvidPropertySheetTest, AssignToCopiesDeclaredNamesConvertingOnlyColours)
{
    // Linear space is what makes a converted colour differ from a copied one.
    SetActiveColorSpace(kLinearColorSpace);
    PropertySheet sheet;
    DeclareTexture(sheet, "_MainTex", 1, 1, 0, 0);
    sheet.SetFloat(FastPropertyName("_Shininess"), 0.1F);
    sheet.SetFloat(FastPropertyName("_Untouched"), 0.3F);
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(0, 0, 0, 0));
    sheet.AddColorName(FastPropertyName("_Color"));
    sheet.SetVector(FastPropertyName("_Wind"), Vector4f(0, 0, 0, 0));

    TestTexture* texture = MakeTexture(kTexDim2D);
    // The saved entry refers to its texture by instance id, so the texture needs one before it is
    // assigned.
    AssignNewInstanceID(texture);
    CorvidPropertySheet saved;
    CorvidTexEnv& main = saved.m_TexEnvs[FastPropertyName("_MainTex")];
    main.m_Texture = texture;
    main.m_Scale = Vector2f(2, 3);
    main.m_Offset = Vector2f(0.5F, 0.25F);
    saved.m_Floats[FastPropertyName("_Shininess")] = 0.8F;
    // The sheet does not declare this name, so AssignTo has to skip it rather than add it.
    saved.m_Floats[FastPropertyName("_Undeclared")] = 5.0F;
    saved.m_Colors[FastPropertyName("_Color")] = ColorRGBAf(0.5F, 0.5F, 0.5F, 0.5F);
    // Holds the same value as _Color but was never registered as a colour name, so it must arrive
    // as 0.5 in each channel.
    saved.m_Colors[FastPropertyName("_Wind")] = ColorRGBAf(0.5F, 0.5F, 0.5F, 0.5F);
    saved.AssignTo(sheet);

    EXPECT_EQ(sheet.GetFloat(FastPropertyName("_Shininess")), 0.8F);
    EXPECT_EQ(sheet.GetFloat(FastPropertyName("_Untouched")), 0.3F);
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName("_Undeclared")));
    const Vector4f& color = sheet.GetVector(FastPropertyName("_Color"));
    EXPECT_NEAR(color.x, GammaToLinear(0.5F), 1e-6F);
    // Alpha is compared exactly because AssignTo converts just the red, green and blue channels.
    EXPECT_EQ(color.w, 0.5F);
    EXPECT_EQ(sheet.GetVector(FastPropertyName("_Wind")), Vector4f(0.5F, 0.5F, 0.5F, 0.5F));
    const TexEnv* env = sheet.GetTexEnv(FastPropertyName("_MainTex"));
    EXPECT_EQ(env->GetTextureID(), texture->GetTextureID());
    EXPECT_EQ(env->GetScaleX(), 2.0F);
    EXPECT_EQ(env->GetOffsetY(), 0.25F);
}
}
