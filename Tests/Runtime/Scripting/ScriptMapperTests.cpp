/*
 * Tests ScriptMapper, which ties shader instance IDs to names and finds a shader by name. A lookup
 * also accepts an old name, which a fixed rename table turns into a current one. Several shaders
 * may share a name, and their object flags and order then decide which is returned. The ID-to-name
 * pairs are what is stored; the index from name to shader is built again after a read, so ties can
 * resolve differently in a copy.
 */
#include <gtest/gtest.h>
#include "Tests/Runtime/Misc/SettingsTestSupport.h"

namespace
{
// Makes a plain test object under the shader class ID, since lookups depend on just the ID, the
// name and the object flags.
ObjectHandle<TestResource> MakeShader(int flags = 0)
{
    ObjectHandle<TestResource> shader = MakeObject<TestResource>(kClassIDShader);
    shader->SetObjectFlags(flags);
    return shader;
}
}

TEST(ScriptMapperTests, RenameTableMatchesExactly)
{
    struct Row { const char* oldName; const char* newName; };
    // Matching covers the leading space and the case: " VertexLit" is an old name, while
    // "VertexLit" and " vertexLit" are not. A name that appears only as a new name gives null.
    const Row rows[] = {
        {" VertexLit", "VertexLit"}, {" Glossy", "Specular"}, {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
        {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"}, {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"}, {" Decal", "Decal"},
        {"VertexLit", nullptr}, {" vertexLit", nullptr}, {"Decal", nullptr}, {"", nullptr},
    };
    for (const Row& row : rows)
    {
        const char* found = ScriptMapper::FindRenamedShaderName(row.oldName);
        if (row.newName == nullptr)
            EXPECT_EQ(found, nullptr) << "'" << row.oldName << "'";
        else
            EXPECT_STREQ(found, row.newName) << "'" << row.oldName << "'";
    }
}

TEST(ScriptMapperTests, LookupPrefersUnflaggedShadersAndFollowsOneRename)
{
    ObjectHandle<ScriptMapper> mapper = MakeObject<ScriptMapper>();
    ObjectHandle<TestResource> diffuse = MakeShader();
    // 0xD is the bits 1, 4 and 8. 0xF contains them as well and is treated the same, while 0x5
    // lacks the 8 and counts as an ordinary shader.
    ObjectHandle<TestResource> flagged = MakeShader(0xD);
    ObjectHandle<TestResource> alsoFlagged = MakeShader(0xF);
    ObjectHandle<TestResource> partlyFlagged = MakeShader(0x5);
    ObjectHandle<TestResource> specular = MakeShader();
    mapper->AddShader(diffuse->GetInstanceID(), "Diffuse");
    mapper->AddShader(flagged->GetInstanceID(), "Diffuse");
    mapper->AddShader(alsoFlagged->GetInstanceID(), "Hidden/Only Flagged");
    mapper->AddShader(flagged->GetInstanceID(), "Hidden/Only Flagged");
    mapper->AddShader(partlyFlagged->GetInstanceID(), "Specular");
    mapper->AddShader(specular->GetInstanceID(), "Specular");
    // A shader that is gone is skipped.
    mapper->AddShader(-100000, "Specular");

    // The flagged shader was added later under this name but is passed over for the unflagged one.
    EXPECT_EQ(mapper->LookupShaderByName("Diffuse"), diffuse.get());
    // Both remaining candidates are ordinary, so the one added last wins.
    EXPECT_EQ(mapper->LookupShaderByName("Specular"), specular.get());
    EXPECT_EQ(mapper->LookupShaderByName(" Diffuse"), diffuse.get());
    // The table turns " Glossy" into "Specular", and the shader under that name is returned.
    EXPECT_EQ(mapper->LookupShaderByName(" Glossy"), specular.get());
    EXPECT_EQ(mapper->LookupShaderByName("diffuse"), nullptr);
    // A current name in the rename table does not help when no shader has been added under it.
    EXPECT_EQ(mapper->LookupShaderByName("Decal"), nullptr);

    // The name index is rebuilt after a read, in instance-ID order: the first flagged one is taken
    // when nothing else carries the name.
    ObjectHandle<ScriptMapper> copy = RoundTrip(*mapper);
    const Object* onlyFlagged = copy->LookupShaderByName("Hidden/Only Flagged");
    EXPECT_EQ(onlyFlagged, flagged->GetInstanceID() < alsoFlagged->GetInstanceID() ? flagged.get() : alsoFlagged.get());
    // Not all three flags: an ordinary candidate, so the last in instance-ID order wins.
    EXPECT_EQ(copy->LookupShaderByName("Specular"), specular->GetInstanceID() < partlyFlagged->GetInstanceID() ? partlyFlagged.get() : specular.get());
    EXPECT_EQ(copy->LookupShaderByName(" Diffuse"), diffuse.get());
    EXPECT_TRUE(copy->SkipsCollectorTraversal());
}

TEST(ScriptMapperTests, ForgetShaderRemovesItsEntries)
{
    ObjectHandle<ScriptMapper> mapper = MakeObject<ScriptMapper>();
    ObjectHandle<TestResource> shader = MakeShader();
    mapper->AddShader(shader->GetInstanceID(), "FX/Flare");
    // The result tells whether there was anything to remove, so the second call gives false.
    EXPECT_TRUE(mapper->ForgetShader(shader->GetInstanceID()));
    EXPECT_EQ(mapper->LookupShaderByName("FX/Flare"), nullptr);
    EXPECT_FALSE(mapper->ForgetShader(shader->GetInstanceID()));
}

TEST(ScriptMapperTests, StoredFormIsTheReferenceToNamePairs)
{
    ObjectHandle<ScriptMapper> mapper = MakeObject<ScriptMapper>();
    // Added in descending order, to show that the stored order follows the ID and not the
    // insertion. No shader is made here for either ID, and both entries are still written.
    mapper->AddShader(40, "Decal");
    mapper->AddShader(12, "FX/Flare");
    const Bytes bytes = WriteObject(*mapper);
    // Count, then by instance ID: reference (two ints) and name.
    ASSERT_EQ(bytes.size(), 4u + (8u + 4u + 8u) + (8u + 4u + 8u));
    EXPECT_EQ(Int32At(bytes, 0), 2);
    EXPECT_EQ(Int32At(bytes, 4), 12);
    EXPECT_EQ(Int32At(bytes, 12), 8);
    EXPECT_EQ(Int32At(bytes, 24), 40);
    EXPECT_EQ(Int32At(bytes, 32), 5);

    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, nullptr, 0);
    // Describes the layout without writing data. The dotted paths below walk the nested fields,
    // down to the key and value of one map entry.
    mapper->TransferTypeTree(transfer);
    EXPECT_EQ(tree.m_Type, "ScriptMapper");
    EXPECT_EQ(FindInTypeTree(tree, "m_Shaders")->m_Type, "NameToObjectMap");
    EXPECT_EQ(FindInTypeTree(tree, "m_Shaders.m_ObjectToName.Array.data.first")->m_Type, "PPtr<Shader>");
    EXPECT_EQ(FindInTypeTree(tree, "m_Shaders.m_ObjectToName.Array.data.second")->m_Type, "string");
}
