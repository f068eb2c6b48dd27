/*
 * Takes the process-wide shader state through creation, a second initialisation, clean-up and a
 * repeated clean-up. It is one test because each step relies on what the previous one left behind.
 */
#include <gtest/gtest.h>
#include <climits>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "External/hueform/ShaderTags.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
TEST(ShaderRuntime, StartUpMakesTheSharedStateOnceAndCleanupForgetsIt)
{
    GetPlayerNeighbours().shaders->CreateSharedPropertyState();
    Hueform::PropertySheet* global = Hueform::GetGlobalProperties();
    ASSERT_NE(nullptr, global);
    EXPECT_EQ(INT_MAX, Hueform::GetGlobalMaximumShaderLOD());
    for (int dimension = 0; dimension < kTexDimCount; ++dimension)
    {
        ASSERT_NE(nullptr, Hueform::GetDefaultTexEnv(dimension));
        EXPECT_EQ(dimension, Hueform::GetDefaultTexEnv(dimension)->GetDimension());
        EXPECT_EQ(dimension, Hueform::GetDefaultTexEnv(dimension)->GetDeclaredDimension());
    }
    // The shared state already exists here, so the same sheet must come back, not a new one.
    InitShaderRuntime();
    EXPECT_EQ(global, Hueform::GetGlobalProperties());

    const int first = RegisterTag("FirstRuntimeTag");
    // Compared relative to the first id, so tags registered earlier in the process do not matter.
    EXPECT_EQ(first + 1, RegisterTag("SecondRuntimeTag"));
    for (int i = 0; i < 50; ++i)
        GetShaderKeywordIndex(("RUNTIME_KEY_" + std::to_string(i)).c_str());
    CleanupShaderRuntime();
    EXPECT_EQ(nullptr, Hueform::GetGlobalProperties());
    EXPECT_EQ(nullptr, Hueform::GetDefaultTexEnv(0));
    EXPECT_EQ(0, RegisterTag("SecondRuntimeTag"));
    // Index 19 shows that the fifty keys registered above no longer take up indices.
    EXPECT_EQ(19, GetShaderKeywordIndex("AFTER_CLEANUP"));
    CleanupShaderRuntime();
}
}
