/*
 * Checks the functions that prepare renderer state before a draw: LOD fade, lightmaps, custom
 * properties and the object matrix. Each test calls one of them and reads the outcome from the
 * global shader keywords, the device's builtin parameters or a material. The device and the
 * built-in textures last for the whole suite, while the shader runtime, the keywords and the
 * objects made by a test are renewed or destroyed around it. Because keywords and builtin values
 * persist between calls, several tests first plant a contrary state, so that a call which does
 * nothing cannot pass.
 */
#include <gtest/gtest.h>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/IntShader.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// The built-in textures are made once per run: the suite keeps one device for them.
class RendererSwitches : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The device is installed just long enough to create the built-in textures; SetUp installs
        // the same one again for each test.
        s_Device = new RecordingGfxDevice(s_Trace);
        SetGfxDevice(s_Device);
        InitializeBuiltinTextures();
        SetGfxDevice(nullptr);
    }

    void SetUp() override
    {
        SetGfxDevice(s_Device);
        InitShaderRuntime();
        GetGlobalShaderKeywords().Reset();
    }
    void TearDown() override
    {
        for (ClassID classID : {kClassIDLightmapSettings, kClassIDMaterial})
        {
            // Tests do not hand over the settings and materials they create, so these are looked
            // up by class. The pointers are gathered first and destroyed afterwards, which keeps
            // the search apart from the changes it leads to.
            std::vector<Object*> objects;
            FindAllDerivedObjectPointers(classID, &objects, false);
            for (Object* object : objects)
                DestroyObjectNow(object);
        }
        // By now the lightmap settings that referred to these textures are gone.
        for (Texture2D* texture : m_Lightmaps)
            DestroyObjectNow(texture);
        Shader::DestroyErrorShader();
        CleanupShaderRuntime();
        GetGlobalShaderKeywords().Reset();
        SetGfxDevice(nullptr);
    }

    static bool KeywordOn(const char* name) { return GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex(name)); }

    static int BoundTo(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(name, &index)) << name;
        return s_Device->GetBuiltinParamValues().GetTexEnvParam(index).GetEffectiveTextureID();
    }

    static const Vector4f& BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return s_Device->GetBuiltinParamValues().GetVectorParam(index);
    }

    static const Matrix4x4f& BuiltinMatrix(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, &index)) << name;
        return s_Device->GetBuiltinParamValues().GetMatrixParam(index);
    }

    Texture2D* MakeLightmap()
    {
        // Remembered here so that TearDown can destroy it.
        m_Lightmaps.push_back(NewObject<Texture2D>("lightmap"));
        return m_Lightmaps.back();
    }

    static std::vector<std::string> s_Trace;
    static RecordingGfxDevice* s_Device;

private:
    std::vector<Texture2D*> m_Lightmaps;
};

std::vector<std::string> RendererSwitches::s_Trace;
RecordingGfxDevice* RendererSwitches::s_Device = nullptr;

TEST_F(RendererSwitches, LODFadeKeywordIsOffOnlyForTheNoFadeValue)
{
    // Exactly 0.999 means no fade and turns the keyword off. Both 0.998 below it and 1.0 above it
    // turn the keyword on, so the rule is a match on one value and not a threshold.
    const struct
    {
        float fade;
        bool keyword;
    } cases[] = {{0.999F, false}, {0.998F, true}, {0.0F, true}, {1.0F, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fade);
        SetObjectScaleAndLODFade(*s_Device, c.fade, 0.5F);
        EXPECT_EQ(BuiltinVector("corvid_Scale"), Vector4f(0.0F, 0.0F, c.fade, 0.5F));
        EXPECT_EQ(KeywordOn("ENABLE_LOD_FADE"), c.keyword);
    }
}

TEST_F(RendererSwitches, LightmapsBindTheEntryOrSwitchTheKeywordsOff)
{
    Texture2D* direct = MakeLightmap();
    Texture2D* indirect = MakeLightmap();
    LightmapData full;
    full.m_Lightmap = direct;
    full.m_IndirectLightmap = indirect;
    LightmapData directOnly;
    // Has no indirect texture, so the black texture is expected in that slot.
    directOnly.m_Lightmap = direct;
    LightmapSettings* settings = NewObject<LightmapSettings>();
    // Entry 2 lost its lightmap.
    settings->SetLightmaps({full, directOnly, LightmapData()});
    // The fallback checks below mean something only if the black texture really exists.
    const int black = GetBuiltinBlackTextureID();
    ASSERT_NE(black, 0);

    // With three entries, index 2 exists but has no lightmap, and 3, 255 and -1 name no entry;
    // none of these bind. Mode 2 makes a bound entry directional, yet the row with index 2 and
    // mode 2 expects the directional keyword off, because nothing was bound.
    const struct
    {
        int index;
        int mode;
        bool bound;
        // Expected in the indirect slot; read only for bound rows, so the 0 elsewhere is a filler.
        int second;
        bool directional;
    } cases[] = {
        {0, 1, true, indirect->GetTextureID(), false},
        {0, 2, true, indirect->GetTextureID(), true},
        {1, 1, true, black, false},
        {2, 2, false, 0, false},
        {3, 1, false, 0, false},
        {255, 1, false, 0, false},
        {-1, 1, false, 0, false},
    };
    const Vector4f tiling(0.5F, 0.25F, 0.125F, 0.75F);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " mode " << c.mode);
        settings->SetLightmapsMode(c.mode);
        // What a previous draw left behind.
        GetGlobalShaderKeywords().Reset();
        // Starts from the opposite of the expected result. The first row begins with LIGHTMAP_OFF
        // and DIRLIGHTMAP_ON and must end with LIGHTMAP_ON and DIRLIGHTMAP_OFF, so the call has to
        // clear one keyword of each pair as well as set the other.
        GetGlobalShaderKeywords().Enable(GetShaderKeywordIndex(c.bound ? "LIGHTMAP_OFF" : "LIGHTMAP_ON"));
        GetGlobalShaderKeywords().Enable(GetShaderKeywordIndex(c.directional ? "DIRLIGHTMAP_OFF" : "DIRLIGHTMAP_ON"));
        // Whatever an earlier row bound; a refused index must leave it in place.
        const int before = BoundTo("corvid_Lightmap");

        EXPECT_EQ(SetupLightmaps(*settings, c.index, tiling, false), c.bound);
        EXPECT_EQ(KeywordOn("LIGHTMAP_ON"), c.bound);
        EXPECT_EQ(KeywordOn("LIGHTMAP_OFF"), !c.bound);
        EXPECT_EQ(KeywordOn("DIRLIGHTMAP_ON"), c.directional);
        EXPECT_EQ(KeywordOn("DIRLIGHTMAP_OFF"), !c.directional);
        if (c.bound)
        {
            EXPECT_EQ(BoundTo("corvid_Lightmap"), direct->GetTextureID());
            EXPECT_EQ(BoundTo("corvid_LightmapInd"), c.second);
            EXPECT_EQ(BoundTo("corvid_LightmapThird"), black);
            EXPECT_EQ(BuiltinVector("corvid_LightmapST"), tiling);
        }
        else
        {
            EXPECT_EQ(BoundTo("corvid_Lightmap"), before);
        }
    }
}

TEST_F(RendererSwitches, LightmapMatrixIsWrittenOnlyWhenAsked)
{
    Texture2D* direct = MakeLightmap();
    LightmapData data;
    data.m_Lightmap = direct;
    LightmapSettings* settings = NewObject<LightmapSettings>();
    settings->SetLightmaps({data});
    Matrix4x4f marker = Matrix4x4f::identity;
    // An identity matrix has 0 in this element and so does the lightmap matrix, so the 9 survives
    // only if nothing writes the parameter.
    marker.m_Data[1] = 9.0F;
    int index = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("corvid_LightmapMatrix", &index));
    s_Device->GetBuiltinParamValues().SetMatrixParam(index, marker);

    ASSERT_TRUE(SetupLightmaps(*settings, 0, Vector4f(2, 3, 4, 5), false));
    EXPECT_EQ(BuiltinMatrix("corvid_LightmapMatrix").m_Data[1], 9.0F);

    ASSERT_TRUE(SetupLightmaps(*settings, 0, Vector4f(2, 3, 4, 5), true));
    // Tiling x and y become the scale, z and w the translation. The point (0.5, 0.5) would map to
    // (2 * 0.5 + 4, 3 * 0.5 + 5), which is (5, 6.5).
    Matrix4x4f expected = Matrix4x4f::identity;
    expected.m_Data[0] = 2;
    expected.m_Data[5] = 3;
    expected.m_Data[12] = 4;
    expected.m_Data[13] = 5;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(BuiltinMatrix("corvid_LightmapMatrix").m_Data[i], expected.m_Data[i]) << i;
}

TEST_F(RendererSwitches, CustomPropertiesReachTheMaterialOnlyForNamesTheSubShaderUses)
{
    const FastPropertyName shine("_Shine"), tint("_Tint"), warp("_Warp"), unused("_Unused"), odd("_Odd");
    Corvid::Material* material = NewObject<Corvid::Material>("target");
    // These starting values of 1 show later whether the block's 2 or 5 got through.
    material->SetFloat(unused, 1.0F);
    material->SetFloat(odd, 1.0F);

    IntShader shader;
    shader.subShaders = {new SubShader, new SubShader};
    for (const FastPropertyName& name : {shine, tint, warp, odd})
        shader.GetSubShader(1).AddReferencedProperty(name.index);

    TestRenderer renderer;
    // Without a property block the call returns false.
    EXPECT_FALSE(ApplyCustomProperties(renderer, *material, shader, 1));

    std::unique_ptr<RendererPropertyBlock> block(new RendererPropertyBlock);
    block->AddFloat(shine.index, 0.25F);
    const float color[4] = {0.1F, 0.2F, 0.3F, 0.4F};
    block->AddVector(tint.index, color);
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[14] = 7.0F;
    block->AddMatrix(warp.index, matrix.m_Data);
    block->AddFloat(unused.index, 2.0F);
    // A value type the switch does not know is left alone.
    block->records.push_back(RendererPropertyBlock::Record{odd.index, 0x201, int32_t(block->values.size())});
    // The record above took its offset from the size before this insert, so it points at the 5.
    block->values.insert(block->values.end(), {5.0F, 6.0F});
    renderer.SetCustomProperties(std::move(block));

    // The first subshader uses no names: nothing is set.
    EXPECT_TRUE(ApplyCustomProperties(renderer, *material, shader, 0));
    // The call still returned true: the result tells that the renderer has a block, not that a
    // value was set.
    EXPECT_NE(material->GetProperties().GetFloat(shine), 0.25F);

    EXPECT_TRUE(ApplyCustomProperties(renderer, *material, shader, 1));
    EXPECT_EQ(material->GetProperties().GetFloat(shine), 0.25F);
    EXPECT_EQ(material->GetProperties().GetVector(tint), Vector4f(0.1F, 0.2F, 0.3F, 0.4F));
    EXPECT_EQ(material->GetProperties().GetMatrix(warp).m_Data[14], 7.0F);
    // Keeps 1 because subshader 1 does not list the name. The odd one is listed and keeps 1
    // because of its type.
    EXPECT_EQ(material->GetProperties().GetFloat(unused), 1.0F);
    EXPECT_EQ(material->GetProperties().GetFloat(odd), 1.0F);
}

TEST_F(RendererSwitches, ObjectMatrixSetsNormalizationAndWindingFromTheScaleKind)
{
    // The last row combines two bits, 4 and 8, and expects normalization 4 and the backface mode
    // together.
    const struct
    {
        int type;
        int normalization;
        bool backface;
    } cases[] = {{1, 0, false}, {2, 2, false}, {4 | 8, 4, true}};
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.m_Data[12] = 3.0F;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        SetObjectMatrixWithScaleKind(*s_Device, moved, c.type);
        EXPECT_EQ(s_Device->GetWorldMatrix().m_Data[12], 3.0F);
        EXPECT_EQ(s_Device->normalization, c.normalization);
        EXPECT_EQ(s_Device->backfaceMode, c.backface);
    }
}
}
