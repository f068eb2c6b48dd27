/*
 * Checks the table that gives shader keywords their indices and the 64-bit sets made from those
 * indices. The table is global and grows when an unknown name is asked for, so the fixture clears
 * it around each test. Built-in names come below 19, new names take 19 to 63 in the order asked,
 * and 64 means the table is full.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
class ShaderKeywords : public testing::Test
{
protected:
    void SetUp() override { CleanupShaderKeywords(); }
    void TearDown() override { CleanupShaderKeywords(); }
};

TEST_F(ShaderKeywords, BuiltinsHaveTheirIndicesWhateverIsAskedFirst)
{
    // The first new name takes 19 even before a built-in is asked for, and keeps it.
    EXPECT_EQ(19, GetShaderKeywordIndex("spot"));
    EXPECT_EQ(0, GetShaderKeywordIndex("SPOT"));
    EXPECT_EQ(18, GetShaderKeywordIndex("HDR_LIGHT_PREPASS_ON"));
    EXPECT_EQ(13, GetShaderKeywordIndex("LIGHTMAP_ON"));
    EXPECT_EQ(19, GetShaderKeywordIndex("spot"));

    CleanupShaderKeywords();
    EXPECT_EQ(18, GetShaderKeywordIndex("HDR_LIGHT_PREPASS_ON"));
    EXPECT_EQ(6, GetShaderKeywordIndex("SHADOWS_DEPTH"));
}

TEST_F(ShaderKeywords, TheSixtyFifthNameIsInNoSet)
{
    for (int i = 19; i < 64; ++i)
        ASSERT_EQ(i, GetShaderKeywordIndex(("KEY_" + std::to_string(i)).c_str()));
    EXPECT_EQ(64, GetShaderKeywordIndex("ONE_TOO_MANY"));
    EXPECT_EQ(64, GetShaderKeywordIndex("ONE_TOO_MANY"));
    EXPECT_EQ(63, GetShaderKeywordIndex("KEY_63"));

    ShaderKeywordSet set;
    // Index 64 has no bit in the mask, so enabling it must change nothing.
    set.Enable(GetShaderKeywordIndex("ONE_TOO_MANY"));
    EXPECT_EQ(0u, set.GetMask());
    EXPECT_FALSE(set.IsEnabled(64));
}

TEST_F(ShaderKeywords, SetsUseBothWords)
{
    ShaderKeywordSet set;
    set.Enable(0);
    set.Enable(31);
    set.Enable(32);
    set.Enable(63);
    EXPECT_EQ((1ull << 0) | (1ull << 31) | (1ull << 32) | (1ull << 63), set.GetMask());
    set.Disable(32);
    EXPECT_FALSE(set.IsEnabled(32));
    EXPECT_TRUE(set.IsEnabled(63));
    EXPECT_EQ(set, ShaderKeywordSet(set.GetMask()));
}
}
