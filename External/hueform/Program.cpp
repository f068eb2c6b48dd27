/*
 * Keeps the compiled variants of one program slot and picks one by score for the global keyword
 * set. Variants and their keyword masks sit in two parallel arrays that AddVariant fills together.
 * One unusable variant makes IsValid false for good, though accepted ones can still be selected.
 * All variants should be added before SelectVariant, whose cached choice a new variant does not
 * reset, and before UpdateShadowKeywordFlag, which scans the accepted ones.
 */
#include "External/hueform/Program.h"
#include <climits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace Hueform
{
Program::Program(int capacity)
    : m_VariantCount(0), m_CachedKeywords(0), m_CachedIndex(-1),
      m_HadVariants(false), m_HadFailure(false), m_UsesShadowKeywords(false)
{
    m_Variants.reserve(capacity);
    m_VariantKeywords.reserve(capacity);
}

Program::~Program()
{
    for (int i = 0; i < m_VariantCount; ++i)
        GetGfxDevice().DestroySubProgram(m_Variants[i]);
}

void Program::AddVariant(CompiledPassProgram* compiled, uint64_t keywordSet)
{
    if (compiled == nullptr)
        return;
    m_HadVariants = true;
    const bool usable = compiled->program != nullptr && compiled->program->IsSupported();
    if (!usable)
    {
        m_HadFailure = true;
        GetGfxDevice().DestroySubProgram(compiled);
        return;
    }
    m_Variants.push_back(compiled);
    m_VariantKeywords.push_back(keywordSet);
    ++m_VariantCount;
}

CompiledPassProgram* Program::SelectVariant()
{
    const uint64_t enabled = GetGlobalShaderKeywords().GetMask();
    if (m_CachedIndex >= 0 && m_CachedKeywords == enabled)
        return m_Variants[m_CachedIndex];
    int best = -1;
    int bestScore = INT_MIN;
    for (int i = 0; i < m_VariantCount; ++i)
    {
        const int score = ScoreVariant(enabled, m_VariantKeywords[i]);
        // Strictly greater, so on a tie the variant added first wins. With A and B enabled, a
        // variant for A scores 1, one for A and B scores 2, one without keywords 0, and one for A,
        // B and C 2 - 16 = -14.
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    m_CachedKeywords = enabled;
    m_CachedIndex = best;
    return best >= 0 ? m_Variants[best] : nullptr;
}

void Program::UpdateShadowKeywordFlag()
{
    // The indices are looked up on the first call and kept for later ones.
    static const int kDepth = GetShaderKeywordIndex("SHADOWS_DEPTH");
    static const int kCube = GetShaderKeywordIndex("SHADOWS_CUBE");
    static const int kScreen = GetShaderKeywordIndex("SHADOWS_SCREEN");
    ShaderKeywordSet shadows;
    shadows.Enable(kDepth);
    shadows.Enable(kCube);
    shadows.Enable(kScreen);
    m_UsesShadowKeywords = false;
    for (int i = 0; i < m_VariantCount; ++i)
        if ((m_VariantKeywords[i] & shadows.GetMask()) != 0)
            m_UsesShadowKeywords = true;
}

void Program::MergeChannels(ChannelAssigns& target) const
{
    // Merges the variants of all keyword sets, not just the selected one, so the inputs still
    // suffice after a keyword change.
    for (int i = 0; i < m_VariantCount; ++i)
        target.MergeFrom(m_Variants[i]->channels);
}
}
