/*
 * Checks the lookups between built-in shader parameter names and their indices, in both
 * directions, and the binding of state matrices. One table of cases runs through a finder for each
 * kind, so names and aliases share the same two checks. The reverse lookups then pin which of
 * several names an index gives back. The last test uses the index from the first one to find the
 * entry that a binding fills.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
typedef bool FindFunction(const char*, int*);

struct FindCase
{
    const char* kind;
    FindFunction* find;
    const char* name;
    bool found;
    int index;
};

TEST(BuiltinShaderParams, FindsNamesAndAliasesOfEachKind)
{
    // Each kind has its own list: "white" is texture 0 but is not found as a vector. Two names may
    // share an index, as both vector names for 6 do.
    const FindCase cases[] = {
        {"vector", FindBuiltinVectorParam, "glstate_light2_position", true, 6},
        {"vector", FindBuiltinVectorParam, "corvid_LightPosition2", true, 6},
        {"vector", FindBuiltinVectorParam, "glstate_light3_attenuation", true, 15},
        {"vector", FindBuiltinVectorParam, "_glesFogParams", true, 95},
        {"vector", FindBuiltinVectorParam, "corvid_RandomRotation16_TexelSize", true, 78},
        {"vector", FindBuiltinVectorParam, "white", false, -1},
        {"vector", FindBuiltinVectorParam, "_time", false, -1},
        {"matrix", FindBuiltinMatrixParam, "corvid_World2Shadow", true, 2},
        {"matrix", FindBuiltinMatrixParam, "_World2Shadow", true, 2},
        {"matrix", FindBuiltinMatrixParam, "corvid_World2Shadow3", true, 5},
        {"matrix", FindBuiltinMatrixParam, "_LightMatrix0", true, 11},
        {"texture", FindBuiltinTextureParam, "white", true, 0},
        {"texture", FindBuiltinTextureParam, "corvid_RandomRotation16", true, 13},
        {"texture", FindBuiltinTextureParam, "_Time", false, -1},
        {"state matrix", FindBuiltinStateMatrixParam, "glstate_matrix_mvp", true, 0},
        {"state matrix", FindBuiltinStateMatrixParam, "_glesNormalMatrix", true, 15},
        {"state matrix", FindBuiltinStateMatrixParam, "_WorldToCamera", false, -1},
    };
    for (const FindCase& c : cases)
    {
        int index = -1;
        EXPECT_EQ(c.found, c.find(c.name, &index)) << c.kind << " " << c.name;
        EXPECT_EQ(c.index, index) << c.kind << " " << c.name;
    }
}

TEST(BuiltinShaderParams, NamesComeFromThePrimaryListsOnly)
{
    EXPECT_STREQ("corvid_LightPosition2", GetBuiltinVectorName(6));
    EXPECT_STREQ("corvid_LightAtten0", GetBuiltinVectorName(12));
    // Index 2 is also reached through corvid_World2Shadow, but only this name comes back.
    EXPECT_STREQ("_World2Shadow", GetBuiltinMatrixName(2));
    EXPECT_STREQ("corvid_LightmapThird", GetBuiltinTextureName(11));
    EXPECT_STREQ("glstate_matrix_texture7", GetBuiltinStateMatrixName(14));
    EXPECT_EQ(nullptr, GetBuiltinVectorName(96));
    // Every primary name finds its own position back.
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        int index = -1;
        // Stops at the first failure, since the index compared below means nothing after a failed
        // lookup.
        ASSERT_TRUE(FindBuiltinVectorParam(GetBuiltinVectorName(i), &index)) << i;
        EXPECT_EQ(i, index) << GetBuiltinVectorName(i);
    }
}

TEST(BuiltinShaderParams, BindsOnlyStateMatrixNames)
{
    BuiltinMatrixParamBindings table;
    EXPECT_TRUE(BindBuiltinStateMatrix(table, "_glesNormalMatrix", 7, 3, 3));
    EXPECT_EQ(7, table.entries[15].location);
    EXPECT_EQ(3, table.entries[15].rows);
    EXPECT_EQ(3, table.entries[15].columns);

    // A refused name leaves the table as it was. Entry 15 is left out of the loop because the call
    // above filled it.
    EXPECT_FALSE(BindBuiltinStateMatrix(table, "_WorldToCamera", 9, 4, 4));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(-1, table.entries[i].location) << i;
}
}
