/*
 * Pins how ExtractGlslSection cuts one stage's #ifdef block out of GLSL source. SplitStages takes
 * the vertex block out first and the fragment block out of what remains; the tests then compare
 * both bodies and the leftover common text.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"

namespace
{
struct Split
{
    std::string common, vertex, fragment;
};

Split SplitStages(const std::string& text)
{
    Split split;
    split.common = text;
    split.vertex = ExtractGlslSection("VERTEX", text, split.common);
    // Source and remainder are the same string here, so extraction has to work with its input and
    // output aliased.
    split.fragment = ExtractGlslSection("FRAGMENT", split.common, split.common);
    return split;
}

TEST(GlslSection, CommonPartThenSectionAndTheLineEndAfterEachBlockGoes)
{
    const Split split = SplitStages("A #ifdef VERTEX V #endif\n#ifdef FRAGMENT F #endif\nZ");
    EXPECT_EQ("A Z", split.common);
    EXPECT_EQ(" V ", split.vertex);
    EXPECT_EQ(" F ", split.fragment);
}

TEST(GlslSection, NestedConditionalStaysInsideItsSection)
{
    const Split split = SplitStages("#ifdef VERTEX\n#if X\nv\n#endif\nw\n#endif\n#ifdef FRAGMENT\nf\n#endif\n");
    EXPECT_EQ("\n#if X\nv\n#endif\nw\n", split.vertex);
    EXPECT_EQ("\nf\n", split.fragment);
    EXPECT_EQ("", split.common);
}

TEST(GlslSection, EndifEndingTheTextDropsNothingBeyondIt)
{
    const Split split = SplitStages("c\n#ifdef VERTEX v #endif");
    EXPECT_EQ(" v ", split.vertex);
    EXPECT_EQ("c\n", split.common);
}

TEST(GlslSection, MissingOrUnclosedBlocksLeaveTheTextWhole)
{
    // In the third text the only #endif closes the nested #if, so the VERTEX block still counts as
    // unclosed.
    for (const char* text : {"void main() {}", "#ifdef VERTEX v", "#ifdef VERTEX #if A v #endif"})
    {
        const Split split = SplitStages(text);
        EXPECT_EQ(text, split.common);
        EXPECT_EQ("", split.vertex);
    }
}
} // namespace
