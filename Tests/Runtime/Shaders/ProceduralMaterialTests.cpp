/*
 * Checks a material that carries generator inputs, a package and generated textures on top of the
 * ordinary material fields. The tests cover the order of its record, the flag bits that change
 * when inputs are read or the material is cloned, and the references a remap visits. Objects are
 * produced directly, so the fixture keeps a list of them and destroys them itself, with clones
 * added through Keep.
 */
#include "ShaderAssetTest.h"
#include "External/hueform/PropertySheet.h"
#include <set>
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ProceduralMaterial.h"
#include "Tests/Support/EngineObjects.h"

namespace
{
// Not in the registry: made directly, as its clone is.
ProceduralMaterial* MakeProcedural()
{
    // Takes by hand the steps of creation in order: an instance id first, then the default field
    // values, then the wake-up, which therefore sees filled fields.
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(AssignNewInstanceID(ProceduralMaterial::Produce(kMemBaseObject, kCreationModeNormal)));
    material->ResetToDefaults();
    material->WakeUp(kWakeUpCreatedByCode);
    return material;
}

// Gives most fields a value other than zero, so one lost on the way through a record shows up. The
// UIDs are listed as 9, 3 but held in a set, so they come back as 3, 9.
SubstanceInput MakeInput(const char* name, uint32_t flags)
{
    SubstanceInput input;
    input.name = name;
    input.group = "Base";
    input.type = 2;
    input.value.scalar[0] = 0.5F;
    input.value.scalar[3] = 1.0F;
    input.internalIndex = 7;
    input.internalIdentifier = 0xABCDu;
    input.maximum = 1.0F;
    input.step = 0.1F;
    input.flags = flags;
    input.alteredTexturesUID = {9, 3};
    input.enumValues = {{1, "Rough"}, {2, "Polished stone"}};
    return input;
}

// Returns each id unchanged, so the material keeps its references, and collects them in a multiset
// so that a second visit to one of them would be seen.
class RecordingRemap : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, int32_t) override
    {
        seen.insert(instanceID);
        return instanceID;
    }
    std::multiset<int32_t> seen;
};

class ProceduralMaterialTest : public ShaderAssetTest
{
protected:
    void TearDown() override
    {
        for (ProceduralMaterial* material : m_Made)
            DestroyObjectNow(material);
        std::vector<Object*> materials;
        FindAllDerivedObjectPointers(kClassIDMaterial, &materials, false);
        for (Object* material : materials)
            DestroyObjectNow(material);
        ShaderAssetTest::TearDown();
    }
    ProceduralMaterial* MakeMaterial()
    {
        m_Made.push_back(MakeProcedural());
        return m_Made.back();
    }
    // Hands a material made by the code under test to the fixture for destruction. Each one may be
    // added just once, and it must not be null.
    ProceduralMaterial* Keep(ProceduralMaterial* material)
    {
        m_Made.push_back(material);
        return material;
    }

private:
    std::vector<ProceduralMaterial*> m_Made;
};

TEST_F(ProceduralMaterialTest, FreshFieldsAndClassIdentity)
{
    ProceduralMaterial* material = MakeMaterial();
    EXPECT_EQ(material->GetClassID(), 185);
    // The two sizes and the update rate come from ResetToDefaults, which MakeProcedural calls
    // before waking the object.
    EXPECT_EQ(material->GetWidth(), 9);
    EXPECT_EQ(material->GetHeight(), 9);
    EXPECT_EQ(material->GetAnimationUpdateRate(), 42);
    EXPECT_EQ(material->GetFlags(), 0u);
}

TEST_F(ProceduralMaterialTest, InputsRoundTripWithEnumItemsAndReadFlagsAreMarkedLoaded)
{
    ProceduralMaterial* material = MakeMaterial();
    // The three flags try each case of the change made on reading, (flags & ~0x4) | 0x8: 0x8 stays
    // 0x8, 0x4 becomes 0x8 and 0x1 becomes 0x9.
    material->GetInputs() = {MakeInput("Roughness", 0x8), MakeInput("Tint", 0x4), MakeInput("Seed", 0x1)};
    material->SetFlags(0x21);
    const Bytes bytes = WriteObjectFields(*material);

    ProceduralMaterial* copy = MakeMaterial();
    ASSERT_EQ(ReadObjectFields(bytes, *copy), bytes.size());
    ASSERT_EQ(copy->GetInputs().size(), 3u);
    const SubstanceInput& first = copy->GetInputs()[0];
    EXPECT_EQ(first.name, "Roughness");
    EXPECT_EQ(first.group, "Base");
    EXPECT_EQ(first.value.scalar[3], 1.0F);
    EXPECT_EQ(first.internalIdentifier, 0xABCDu);
    EXPECT_EQ(first.alteredTexturesUID, (std::set<uint32_t>{3, 9}));
    ASSERT_EQ(first.enumValues.size(), 2u);
    EXPECT_EQ(first.enumValues[1].value, 2);
    EXPECT_EQ(first.enumValues[1].text, "Polished stone");
    // Bit 2 is cleared and bit 3 set on every input read.
    const uint32_t expectedFlags[] = {0x8, 0x8, 0x9};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy->GetInputs()[i].flags, expectedFlags[i]) << i;
    // The material's own flags are a separate field and come through a read unchanged.
    EXPECT_EQ(copy->GetFlags(), 0x21u);

    // Flags already marked loaded write back unchanged.
    copy->GetInputs().resize(1);
    // Both sides keep only the first input, whose 0x8 was not altered by reading. The other two
    // now differ between the materials and would write different bytes.
    material->GetInputs().resize(1);
    EXPECT_EQ(WriteObjectFields(*copy), WriteObjectFields(*material));
}

TEST_F(ProceduralMaterialTest, StoredOrderPutsFlagsBeforeTheUpdateRate)
{
    ProceduralMaterial* material = MakeMaterial();
    // Four different bytes, so a wrong position or byte order cannot pass unnoticed.
    material->SetFlags(0x11223344u);
    const Bytes bytes = WriteObjectFields(*material);
    // ... m_Inputs count, m_Flags, m_AnimationUpdateRate end the record.
    ASSERT_GE(bytes.size(), 12u);
    // Three fields of four bytes each. With no inputs their count of 0 stands directly before the
    // flags, and the default rate of 42 closes the record.
    const Bytes tail(bytes.end() - 12, bytes.end());
    EXPECT_EQ(tail, Concat({LittleEndian(int32_t(0)), LittleEndian(uint32_t(0x11223344u)), LittleEndian(int32_t(42))}));

    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, nullptr, 0);
    material->TransferTypeTree(transfer);
    EXPECT_EQ(tree.m_Type, "ProceduralMaterial");
    // The scalars are described as separate fields with the index in their name, so scalar[2] is a
    // path step of its own and not an element below an Array node.
    const struct { const char* path; const char* type; } cases[] = {
        {"m_SubstancePackage", "PPtr<SubstanceArchive>"}, {"m_Width", "int"}, {"m_Textures.Array.data", "PPtr<ProceduralTexture>"},
        {"m_Inputs.Array.data", "SubstanceInput"}, {"m_Inputs.Array.data.value", "SubstanceValue"},
        {"m_Inputs.Array.data.value.scalar[2]", "float"}, {"m_Inputs.Array.data.value.texture", "PPtr<Texture2D>"},
        {"m_Inputs.Array.data.internalIndex", "unsigned int"}, {"m_Inputs.Array.data.alteredTexturesUID", "set"},
        {"m_Inputs.Array.data.alteredTexturesUID.Array.data", "unsigned int"},
        {"m_Inputs.Array.data.enumValues.Array.data", "SubstanceEnumItem"}, {"m_Inputs.Array.data.enumValues.Array.data.value", "int"},
        {"m_Flags", "unsigned int"}, {"m_AnimationUpdateRate", "int"}};
    for (const auto& c : cases)
    {
        const TypeTree* node = FindInTypeTree(tree, c.path);
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_EQ(node->m_Type, c.type) << c.path;
    }
}

TEST_F(ProceduralMaterialTest, CloneFlagsAndRendererInstance)
{
    // The pairs fit clearing 0x22 and then setting 0x88: 0xFF loses two bits and gives 0xDD, 0
    // gives 0x88, and 0x155 has neither cleared bit and gives 0x1DD.
    const std::pair<uint32_t, uint32_t> cases[] = {{0xFF, 0xDD}, {0, 0x88}, {0x155, 0x1DD}};
    for (const auto& [flags, cloned] : cases)
    {
        ProceduralMaterial* material = MakeMaterial();
        material->SetFlags(flags);
        EXPECT_EQ(Keep(material->Clone())->GetFlags(), cloned) << flags;
    }

    Shader* shader = Make(
        "Shader \"Test/Proc\" { Properties { _Shininess (\"S\", Float) = 0.5 } SubShader { Pass { } } }");
    ProceduralMaterial* source = MakeMaterial();
    source->SetShader(shader);
    source->GetInputs() = {MakeInput("Roughness", 0x8)};
    source->SetFloat(FastPropertyName("_Shininess"), 0.25F);
    Corvid::Material* renderer = NewObject<Corvid::Material>("renderer");
    Corvid::Material* instance = Corvid::Material::CreateInstanceForRenderer(source, renderer);
    // The instance is returned as a plain material, so the cast shows that the copy kept the
    // derived type and was not cut down to the base class.
    ProceduralMaterial* copy = dynamic_cast<ProceduralMaterial*>(instance);
    ASSERT_NE(copy, nullptr);
    Keep(copy);
    EXPECT_EQ(copy->GetShader(), shader);
    EXPECT_EQ(copy->GetInputs().size(), 1u);
    EXPECT_EQ(copy->GetInputs()[0].enumValues[1].text, "Polished stone");
    // 0.25 was set on the source; the shader's default of 0.5 here would mean the saved values
    // were not copied.
    EXPECT_EQ(copy->GetProperties().GetFloat(FastPropertyName("_Shininess")), 0.25F);
    EXPECT_EQ(copy->PassCountOfActiveSubShader(), 1);
    // The source had no flags, so this matches the second clone case above: making an instance
    // changes the flags as Clone does.
    EXPECT_EQ(copy->GetFlags(), 0x88u);
}

TEST_F(ProceduralMaterialTest, RemapVisitsThePackageTexturesAndInputTextures)
{
    // Each reference has an id of its own, from 11 to 14, followed by a zero, so the result tells
    // which ones were visited. No objects with these ids are made, as the remap works on the ids
    // alone.
    const Bytes stored = Concat({LittleEndian(int32_t(0)), // empty name
        LittleEndian(int32_t(11)), LittleEndian(int32_t(0)), // shader
        LittleEndian(int32_t(1)), Concat({StoredString("_MainTex"), LittleEndian(int32_t(12)), LittleEndian(int32_t(0)), LittleEndian(1.0F), LittleEndian(1.0F), LittleEndian(0.0F), LittleEndian(0.0F)}),
        LittleEndian(int32_t(0)), LittleEndian(int32_t(0)),
        LittleEndian(int32_t(13)), LittleEndian(int32_t(0)), // package
        LittleEndian(int32_t(9)), LittleEndian(int32_t(9)),
        LittleEndian(int32_t(1)), LittleEndian(int32_t(14)), LittleEndian(int32_t(0)), // textures
        LittleEndian(int32_t(0)), LittleEndian(uint32_t(0)), LittleEndian(int32_t(42))});
    ProceduralMaterial* material = MakeMaterial();
    ASSERT_EQ(ReadObjectFields(stored, *material), stored.size());
    // The record stores zero inputs, so the one with texture 15 is added after the read, which
    // would have replaced it.
    SubstanceInput input = MakeInput("Pattern", 0);
    input.value.texture.SetInstanceID(15);
    material->GetInputs() = {input};
    RecordingRemap remap;
    ReferenceRemapTransfer transfer(remap, 0, true);
    material->TransferRemap(transfer);
    EXPECT_EQ(remap.seen, (std::multiset<int32_t>{11, 12, 13, 14, 15}));
}
}
