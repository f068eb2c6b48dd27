/*
 * Tests how a shader program holds compiled variants and picks one for the enabled keywords, and
 * how parameter sets map property names to locations. Variants are compiled from text by the
 * fixture, handed to a Program together with a keyword mask, and chosen by SelectVariant from the
 * global keyword set. Releasing a program destroys its variants on the device, which the tests
 * read back from the call trace. The global keywords outlive a test, so the fixture resets them on
 * teardown.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "External/hueform/Program.h"
#include "External/hueform/ShaderErrors.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/ShaderRuntimeTest.h"

using Hueform::Program;

namespace
{
class ProgramTest : public ShaderRuntimeTest
{
protected:
    void TearDown() override
    {
        GetGlobalShaderKeywords().Reset();
        ShaderRuntimeTest::TearDown();
    }

    CompiledPassProgram* Compile(const char* text = "program")
    {
        ShaderErrors errors;
        return CreateCompiledPassProgram(text, errors);
    }

    // Counts by the name recorded in the trace, so the result covers the whole test so far and not
    // just the last step.
    int Destroyed() const { return int(std::count(trace.begin(), trace.end(), "DestroySubProgram")); }
};

// The two bits lie on either side of bit 32, so a mask cut to 32 bits would lose B.
const uint64_t A = 1ull << 1, B = 1ull << 40;

TEST_F(ProgramTest, SelectsTheBestScoringVariantFirstOnTies)
{
    struct Case
    {
        std::vector<uint64_t> variants;
        uint64_t enabled;
        int winner;
    };
    // In {{B, A}, 0, 0} both variants carry one keyword that is not enabled, so they tie and the
    // lower index wins. In {{0, A}, B, 0} the variant without keywords beats the one that asks for
    // A, which is off.
    const Case cases[] = {
        {{0, A}, A, 1},
        {{0, A}, 0, 0},
        {{A | B, A}, A, 1},
        {{A | B, A}, A | B, 0},
        {{A, A}, A, 0},
        {{B, A}, 0, 0},
        {{0, A}, B, 0},
    };
    for (const Case& c : cases)
    {
        Program* program = new Program(int(c.variants.size()));
        for (uint64_t keywords : c.variants)
            program->AddVariant(Compile(), keywords);
        GetGlobalShaderKeywords() = ShaderKeywordSet(c.enabled);
        EXPECT_EQ(program->GetVariant(c.winner), program->SelectVariant()) << c.enabled;
        program->Release();
    }
    // One shared keyword does not make up for one found on a single side: the score is negative.
    EXPECT_EQ(-15, Hueform::ScoreVariant(A, A | B));
}

TEST_F(ProgramTest, SelectionFollowsTheKeywordSetItWasMadeFor)
{
    Program* program = new Program(2);
    program->AddVariant(Compile(), 0);
    program->AddVariant(Compile(), A);
    GetGlobalShaderKeywords() = ShaderKeywordSet(A);
    EXPECT_EQ(program->GetVariant(1), program->SelectVariant());
    // Asking again with unchanged keywords must give the same variant, and the changes below must
    // not leave an earlier choice in force.
    EXPECT_EQ(program->GetVariant(1), program->SelectVariant());
    GetGlobalShaderKeywords() = ShaderKeywordSet(0);
    EXPECT_EQ(program->GetVariant(0), program->SelectVariant());
    GetGlobalShaderKeywords() = ShaderKeywordSet(A);
    EXPECT_EQ(program->GetVariant(1), program->SelectVariant());
    program->Release();
    EXPECT_EQ(2, Destroyed());
}

TEST_F(ProgramTest, AFailedVariantMakesTheProgramInvalid)
{
    Program empty(1);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(nullptr, empty.SelectVariant());
    // A null variant is tolerated, but it leaves the program invalid.
    empty.AddVariant(nullptr, 0);
    EXPECT_FALSE(empty.IsValid());

    Program* program = new Program(3);
    program->AddVariant(Compile(), 0);
    EXPECT_TRUE(program->IsValid());
    program->AddVariant(Compile("unsupported"), A);
    program->AddVariant(Compile(""), B);
    EXPECT_FALSE(program->IsValid());
    EXPECT_EQ(1, program->GetVariantCount());
    // Neither failed variant is stored and both have been destroyed by now; the release below adds
    // the one that was kept, which makes 3.
    EXPECT_EQ(2, Destroyed());
    program->Release();
    EXPECT_EQ(3, Destroyed());
}

TEST_F(ProgramTest, ShadowKeywordsAndChannelsOfTheVariants)
{
    Program* program = new Program(2);
    CompiledPassProgram* plain = Compile();
    plain->channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    CompiledPassProgram* shadowed = Compile();
    shadowed->channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    program->AddVariant(plain, 0);
    // The flag is read after an explicit update, so the update is repeated once the shadow variant
    // has been added.
    program->UpdateShadowKeywordFlag();
    EXPECT_FALSE(program->UsesShadowKeywords());
    ShaderKeywordSet shadows;
    shadows.Enable(GetShaderKeywordIndex("SHADOWS_SCREEN"));
    program->AddVariant(shadowed, shadows.GetMask());
    program->UpdateShadowKeywordFlag();
    EXPECT_TRUE(program->UsesShadowKeywords());

    ChannelAssigns merged;
    // Merging unites the channels of the variants: one binds the vertex and the other the normal,
    // so exactly two target bits are set.
    program->MergeChannels(merged);
    EXPECT_EQ((1u << kVertexCompVertex) | (1u << kVertexCompNormal), merged.GetTargetMap());
    program->Release();
}

TEST_F(ProgramTest, CompiledProgramParameterSetsPerFogMode)
{
    CompiledPassProgram* compiled = Compile();
    ASSERT_NE(nullptr, compiled->program);
    EXPECT_EQ(1u, compiled->parameterSets.size());
    // With a single set, each fog mode points at that same set.
    for (ProgramParameterSet* set : compiled->paramsByFogMode)
        EXPECT_EQ(&compiled->parameterSets[0], set);
    // Growing from one set to four must repoint paramsByFogMode too, or the modes would go on
    // sharing one address.
    compiled->ResizeParameterSets(true);
    ASSERT_EQ(4u, compiled->parameterSets.size());
    for (int mode = 0; mode < kFogModeCount; ++mode)
        EXPECT_EQ(&compiled->parameterSets[mode], compiled->paramsByFogMode[mode]);
    // No Program took this one over, so the test destroys it itself.
    device.DestroySubProgram(compiled);
}

TEST(ProgramParameterSet, SortedLazilyByPropertyIndex)
{
    // Names registered in this order have increasing indices.
    const FastPropertyName low("_ParamLow"), middle("_ParamMiddle"), high("_ParamHigh");
    // Parameters go in as high, low, middle, so the order expected below can only come from
    // sorting.
    ProgramParameterSet params;
    params.AddValueParam(10, 4, "_ParamHigh");
    params.AddMatrixParam(11, "_ParamLow", 4, 4);
    params.AddValueParam(12, 1, "_ParamMiddle");
    params.AddMatrixParam(13, "glstate_matrix_mvp", 4, 4);

    std::vector<int32_t> order;
    for (const ProgramParameterSet::ValueParameter& p : params.GetValueParams())
        order.push_back(p.name);
    EXPECT_EQ((std::vector<int32_t>{low.index, middle.index, high.index}), order);

    ASSERT_NE(nullptr, params.FindVectorParam(high.index));
    EXPECT_EQ(10, params.FindVectorParam(high.index)->location);
    // Vectors and matrices share one sorted list, so a lookup also checks the kind: _ParamHigh is
    // there as a vector and must not be returned as a matrix.
    EXPECT_EQ(nullptr, params.FindMatrixParam(high.index));
    ASSERT_NE(nullptr, params.FindMatrixParam(low.index));
    EXPECT_EQ(4, params.FindMatrixParam(low.index)->rows);

    // The state matrix is bound in the built-in table, not kept as a value.
    EXPECT_EQ(nullptr, params.FindMatrixParam(FastPropertyName("glstate_matrix_mvp").index));
    EXPECT_EQ(13, params.GetBuiltinMatrixParams().entries[0].location);

    // Adding after a lookup sorts again.
    params.AddValueParam(14, 4, "_ParamAddedLater");
    // Three earlier values and the new one; the built-in matrix is not counted.
    EXPECT_EQ(4u, params.GetValueParams().size());
    EXPECT_EQ(FastPropertyName("_ParamAddedLater").index, params.GetValueParams().back().name);

    params.AddTextureParam(0, "_MainTex", kTexDim2D);
    EXPECT_EQ(1, params.GetTextureParamCount());
}
}
