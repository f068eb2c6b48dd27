/*
 * Exercises a material as two copies of its values: the saved properties, which are stored and
 * keep colours as given, and a run-time sheet built from the shader's declarations with the saved
 * values laid over them. Setters write the sheet, and the saved copy too where the name is already
 * saved. WakeUp drops the built sheet, and a later query such as GetRenderQueue or HasProperty
 * builds it again. Building also lists the material among its shader's users, a link the tests
 * follow through instancing, rereading and the shader's destruction.
 */
#include "ShaderAssetTest.h"
#include "External/hueform/PropertySheet.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/EngineObjects.h"

using Corvid::Material;

namespace
{
// Declares one property of each kind the tests need. _Color and _Wind both hold four floats, but
// one is a Color and the other a Vector, which decides whether a value is converted. The queue tag
// gives 3000 for Transparent plus 1, hence the 3001 expected below.
const char kLitShader[] =
    "Shader \"Test/Lit\" {\n"
    "  Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) _Wind (\"Wind\", Vector) = (0, 0, 0, 0)\n"
    "    _Shininess (\"Shine\", Range(0, 1)) = 0.7 _MainTex (\"Base\", 2D) = \"white\" {} }\n"
    "  SubShader { Tags { \"Queue\" = \"Transparent+1\" }\n"
    "    Pass { Color [_Color] SetTexture [_MainTex] { combine texture * primary } }\n"
    "    Pass { }\n"
    "  }\n"
    "}\n";

class MaterialTest : public ShaderAssetTest
{
protected:
    // Per test: the runtime's cleanup forgets every name.
    const FastPropertyName kColor{"_Color"}, kWind{"_Wind"}, kShininess{"_Shininess"}, kMainTex{"_MainTex"};

    void TearDown() override
    {
        SetActiveColorSpace(kGammaColorSpace);
        // Materials go before the base class destroys the shaders, so no shader is taken away from
        // a material that still uses it.
        std::vector<Object*> materials;
        FindAllDerivedObjectPointers(kClassIDMaterial, &materials, false);
        for (Object* material : materials)
            DestroyObjectNow(material);
        ShaderAssetTest::TearDown();
    }

    // SetShader lists the material with the shader straight away; the user count test below relies
    // on this for its first material.
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = NewObject<Material>("mat");
        material->SetShader(shader);
        return material;
    }
};

// The record holds the name, the shader reference (id 987654 and a zero), then the texture, float
// and colour maps with counts 0, 1 and 0. That id matches no object, so the material has to fall
// back for drawing without losing what it read.
TEST_F(MaterialTest, AMissingShaderDrawsWithTheErrorShader)
{
    // A stored material naming a shader that cannot be found.
    const Bytes stored = Concat({StoredString("lost"), LittleEndian(int32_t(987654)), LittleEndian(int32_t(0)),
        LittleEndian(int32_t(0)), LittleEndian(int32_t(1)), StoredString("_Shininess"), LittleEndian(0.25F), LittleEndian(int32_t(0))});
    Material* material = NewObject<Material>();
    ASSERT_EQ(ReadObjectFields(stored, *material), stored.size());
    material->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_STREQ(material->GetName(), "lost");
    EXPECT_EQ(material->GetShader(), nullptr);
    EXPECT_EQ(material->ShaderOrErrorShader(), Shader::GetDefaultShader());
    const IntShader& error = *Shader::GetErrorShader();
    EXPECT_EQ(material->GetRenderQueue(), error.renderQueue);
    EXPECT_EQ(material->PassCountOfActiveSubShader(), error.GetSubShader(0).GetTotalPassCount());
    // HasProperty asks the sheet, which was built from the error shader and lacks this name. The
    // saved value is untouched and would apply again with a shader that declares it.
    EXPECT_FALSE(material->HasProperty(kShininess));
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(kShininess), 0.25F);
    // The id that could not be resolved is written back as it was read, so saving a material does
    // not lose its link to an absent shader.
    EXPECT_EQ(WriteObjectFields(*material), stored);
}

TEST_F(MaterialTest, StoredFormAndTypeTree)
{
    Shader* shader = Make(kLitShader);
    Material* material = Material::NewForShader(shader, 0);
    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, nullptr, 0);
    material->TransferTypeTree(transfer);
    EXPECT_EQ(tree.m_Type, "Material");
    EXPECT_EQ(tree.m_Version, 3);
    EXPECT_EQ(FindInTypeTree(tree, "m_Shader")->m_Type, "PPtr<Shader>");
    EXPECT_EQ(FindInTypeTree(tree, "m_SavedProperties")->m_Type, "CorvidPropertySheet");

    Material* copy = NewObject<Material>();
    const Bytes bytes = WriteObjectFields(*material);
    EXPECT_EQ(ReadObjectFields(bytes, *copy), bytes.size());
    copy->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(copy->GetShader(), shader);
    EXPECT_EQ(copy->GetSavedProperties().m_Floats, material->GetSavedProperties().m_Floats);
    // The record carries no queue, as the hand-made one above shows, so the copy works it out from
    // the shader it was read with.
    EXPECT_EQ(copy->GetRenderQueue(), 3001);
}

TEST_F(MaterialTest, NewForShaderSavesEveryDeclaredPropertyWithItsDefault)
{
    Shader* shader = Make(kLitShader);
    Material* material = Material::NewForShader(shader, 4);
    EXPECT_STREQ(material->GetName(), "Test/Lit");
    EXPECT_EQ(material->GetObjectFlags(), 4);
    const CorvidPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(saved.m_Floats.at(kShininess), 0.7F);
    EXPECT_EQ(saved.m_Colors.at(kColor), ColorRGBAf(1, 1, 1, 1));
    // Vectors are saved in the colour map too, as it is the one that holds four floats; hence the
    // two entries counted next.
    EXPECT_EQ(saved.m_Colors.at(kWind), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(saved.m_Colors.size(), 2u);
    const CorvidTexEnv& main = saved.m_TexEnvs.at(kMainTex);
    EXPECT_EQ(main.m_Scale, Vector2f(1, 1));
    EXPECT_EQ(main.m_Offset, Vector2f(0, 0));
    // The declared "white" is a default for drawing and is not saved as a texture reference.
    EXPECT_TRUE(main.m_Texture.IsNull());
}

TEST_F(MaterialTest, ValuesForUndeclaredNamesAndMatricesAreLostOnRebuild)
{
    Material* material = Material::NewForShader(Make(kLitShader), 0);
    const FastPropertyName undeclared("_NotInTheShader");
    // With no saved entry under this name the value reaches the sheet alone, so it lasts until the
    // sheet is next dropped.
    material->SetFloat(undeclared, 3.0F);
    material->SetFloat(kShininess, 0.2F);
    // The saved properties have no map for matrices, so this value cannot outlive the sheet even
    // if a shader declared it.
    material->SetMatrix(FastPropertyName("_Skew"), Matrix4x4f::identity);
    EXPECT_TRUE(material->ArePropertiesDirty());
    EXPECT_EQ(material->GetProperties().GetFloat(undeclared), 3.0F);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(undeclared), 0u);

    material->WakeUp(kWakeUpLoadedOnMainThread);
    // Has to be asked before HasProperty, which builds the sheet again.
    EXPECT_FALSE(material->HasBuiltProperties());
    EXPECT_FALSE(material->HasProperty(undeclared));
    EXPECT_FALSE(material->HasProperty(FastPropertyName("_Skew")));
    // The rebuilt sheet shows 0.2 from the saved properties, not the shader's default of 0.7.
    EXPECT_EQ(material->GetProperties().GetFloat(kShininess), 0.2F);
}

TEST_F(MaterialTest, ColoursLiveInLinearSpaceInTheSheetOnly)
{
    // Set before the material exists, so that its sheet is filled under linear space from the
    // start.
    SetActiveColorSpace(kLinearColorSpace);
    Material* material = Material::NewForShader(Make(kLitShader), 0);
    const ColorRGBAf given(0.5F, 0.25F, 1.0F, 0.5F);
    material->SetColor(kColor, given);
    const Vector4f& sheet = material->GetProperties().GetVector(kColor);
    EXPECT_NEAR(sheet.x, GammaToLinear(0.5F), 1e-6F);
    EXPECT_NEAR(sheet.y, GammaToLinear(0.25F), 1e-6F);
    EXPECT_EQ(sheet.w, 0.5F);
    const ColorRGBAf back = material->GetColor(kColor);
    // The colour went to linear space and back, so it is compared more loosely than a single
    // conversion. Alpha was never converted by SetColor and matches exactly.
    EXPECT_NEAR(back.r, 0.5F, 1e-3F);
    EXPECT_NEAR(back.g, 0.25F, 1e-3F);
    EXPECT_EQ(back.a, 0.5F);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(kColor), given);

    // A single channel of a colour is converted, alpha too; the saved view keeps it as given.
    material->SetColorComponent(kColor, 3, 0.5F);
    // SetColor left alpha at 0.5, while setting the same channel by itself converts it, so the two
    // setters give different sheet values for the same input.
    EXPECT_NEAR(material->GetProperties().GetVector(kColor).w, GammaToLinear(0.5F), 1e-6F);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(kColor).a, 0.5F);

    // A vector property is no colour: copied as it is, here and when the sheet is rebuilt.
    material->SetColor(kWind, given);
    EXPECT_EQ(material->GetProperties().GetVector(kWind), Vector4f(0.5F, 0.25F, 1.0F, 0.5F));
    material->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(material->GetProperties().GetVector(kWind), Vector4f(0.5F, 0.25F, 1.0F, 0.5F));
    EXPECT_NEAR(material->GetProperties().GetVector(kColor).x, GammaToLinear(0.5F), 1e-6F);
    // An unknown name gives zero in all four channels, alpha included.
    EXPECT_EQ(material->GetColor(FastPropertyName("_Absent")), ColorRGBAf(0, 0, 0, 0));
}

TEST_F(MaterialTest, ACustomQueueSurvivesRebuildsAndIsReportedWithoutItsMark)
{
    Material* material = MakeMaterial(Make(kLitShader));
    EXPECT_EQ(material->GetRenderQueue(), 3001);
    // The mark is kept in the raw value beside the queue number, so a build can tell a queue set
    // by hand from one taken from the shader.
    material->SetRawRenderQueue(int32_t(Material::kCustomRenderQueueBit | 2500u));
    // Without the mark this would put the shader's 3001 back.
    material->BuildProperties();
    EXPECT_EQ(uint32_t(material->GetRawRenderQueue()), Material::kCustomRenderQueueBit | 2500u);
    EXPECT_EQ(material->GetRenderQueue(), 2500);
}

TEST_F(MaterialTest, RendererInstanceIsMadeOnceAndOwnsItsSheet)
{
    Shader* shader = Make(kLitShader);
    Material* shared = Material::NewForShader(shader, 0);
    shared->SetFloat(kShininess, 0.4F);
    // The owner is recorded as an instance id, so another object with an id can take the
    // renderer's place here.
    Material* renderer = NewObject<Material>("stands in for a renderer");

    Material* copy = Material::CreateInstanceForRenderer(shared, renderer);
    ASSERT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Test/Lit (Instance)");
    EXPECT_EQ(copy->GetOwnerRenderer(), renderer->GetInstanceID());
    EXPECT_EQ(copy->GetShader(), shader);
    // Asking again with a material this renderer already owns returns it, so repeated calls do not
    // pile up copies.
    EXPECT_EQ(Material::CreateInstanceForRenderer(copy, renderer), copy);
    EXPECT_EQ(copy->GetProperties().GetFloat(kShininess), 0.4F);
    EXPECT_EQ(copy->GetSavedProperties().m_Floats.at(kShininess), 0.4F);

    copy->SetFloat(kShininess, 0.9F);
    EXPECT_EQ(shared->GetProperties().GetFloat(kShininess), 0.4F);
    EXPECT_EQ(copy->GetProperties().GetOwnerMaterial(), copy);
    EXPECT_EQ(shader->GetMaterialUsers().Count(), 2);
}

TEST_F(MaterialTest, ShaderUsersAreListedAfterBuildingAndDetachedWhenTheShaderGoes)
{
    Shader* shader = Make(kLitShader);
    Material* first = MakeMaterial(shader);
    Material* second = MakeMaterial(shader);
    second->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_FALSE(second->IsInShaderUsers());
    // Asking for the queue builds the sheet, and that puts the material back on the shader's list.
    second->GetRenderQueue();
    EXPECT_EQ(shader->GetMaterialUsers().Count(), 2);
    DestroyObjectNow(shader);
    EXPECT_FALSE(first->IsInShaderUsers());
    EXPECT_FALSE(second->IsInShaderUsers());
    // Rebuilt without its shader, it takes the error shader's queue.
    first->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(first->GetRenderQueue(), Shader::GetErrorShader()->renderQueue);
}

TEST_F(MaterialTest, AStoredShaderReadOverALinkedMaterialIsTheOneItDrawsWith)
{
    Shader* first = Make(kLitShader);
    Shader* second = Make("Shader \"Test/Other\" { SubShader { Pass { } } }");
    Material* material = MakeMaterial(first);
    // Builds the material against the first shader, so the read below meets a live link and not a
    // fresh object.
    material->ApplyPassState(0, 0);
    ASSERT_TRUE(material->IsInShaderUsers());

    Material* other = MakeMaterial(second);
    ASSERT_EQ(ReadObjectFields(WriteObjectFields(*other), *material), WriteObjectFields(*other).size());
    // The read itself has to undo the old link, as no WakeUp follows it here. Otherwise the first
    // shader would go on listing a material that now draws with the second.
    EXPECT_FALSE(material->IsInShaderUsers());
    EXPECT_EQ(first->GetMaterialUsers().Count(), 0);
    EXPECT_EQ(material->ApplyPassState(0, 0), second->ApplyPass(0, 0, material->GetProperties()));
}

TEST_F(MaterialTest, SettersWriteOnlySavedNamesAndTheSheet)
{
    Material* material = Material::NewForShader(Make(kLitShader), 0);
    TestTexture* texture = MakeTexture(kTexDim2D);
    AssignNewInstanceID(texture);
    material->SetTexture(kMainTex, texture);
    // Components 0 and 1 are the scale and 2 and 3 the offset, so index 1 gives scale (1, 3) and
    // index 2 gives offset (0.5, 0).
    material->SetTextureScaleOffsetComponent(kMainTex, 1, 3.0F);
    material->SetTextureScaleOffsetComponent(kMainTex, 2, 0.5F);
    material->SetTextureRotation(kMainTex, 30.0F);
    material->SetTexture(FastPropertyName("_Undeclared"), texture);
    const CorvidTexEnv& saved = material->GetSavedProperties().m_TexEnvs.at(kMainTex);
    EXPECT_EQ(saved.m_Texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(saved.m_Scale, Vector2f(1, 3));
    EXPECT_EQ(saved.m_Offset, Vector2f(0.5F, 0));
    EXPECT_EQ(saved.rotation, 30.0F);
    // Setting a texture under an undeclared name adds no saved entry, and GetTexture reports null
    // for it.
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.size(), 1u);
    EXPECT_EQ(material->GetTexture(kMainTex), texture);
    EXPECT_EQ(material->GetTexture(FastPropertyName("_Undeclared")), nullptr);
    EXPECT_EQ(material->GetProperties().GetTexEnv(kMainTex)->GetScaleY(), 3.0F);

    // A rebuild takes the saved texture, scale, offset and rotation.
    material->WakeUp(kWakeUpLoadedOnMainThread);
    const TexEnv* env = material->GetProperties().GetTexEnv(kMainTex);
    EXPECT_EQ(env->GetTextureID(), texture->GetTextureID());
    EXPECT_EQ(env->GetScaleY(), 3.0F);
    // The rotation is absent from the stored record but kept in the saved entry in memory, so it
    // survives a rebuild though not a save and load.
    EXPECT_EQ(env->GetRotation(), 30.0F);
}

TEST_F(MaterialTest, SharedStateReleaseAndTheDefaultRenderMaterial)
{
    Material* material = MakeMaterial(Make(kLitShader));
    // Builds the sheet first, so the release below has something to drop.
    material->GetRenderQueue();
    material->InvalidatePassCache();
    Material::ReleaseAllSharedStates();
    EXPECT_FALSE(material->HasBuiltProperties());
    EXPECT_TRUE(material->ArePropertiesDirty());
    // The release drops built state and nothing else: this query builds the sheet again from the
    // shader.
    EXPECT_TRUE(material->HasProperty(kColor));

    Material* fallback = Corvid::DefaultRenderMaterial();
    EXPECT_EQ(Corvid::DefaultRenderMaterial(), fallback);
    EXPECT_EQ(fallback->GetObjectFlags(), 13);
    EXPECT_EQ(fallback->GetShader(), nullptr);
    // With no shader set, the pass count comes from the error shader.
    EXPECT_EQ(fallback->PassCountOfActiveSubShader(), 1);
}
}
