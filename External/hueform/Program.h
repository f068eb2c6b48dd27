#pragma once
#include <cstdint>
#include <vector>
#include "External/hueform/ThreadSharedObject.h"

class ChannelAssigns;
class CompiledPassProgram;

namespace Hueform
{
// The compiled variants of one program slot of a pass, one per keyword set, and
// the choice of the variant that best fits the global keyword set.
class Program : public ThreadSharedObject
{
public:
    explicit Program(int capacity);
    // Every accepted variant goes back through the device.
    ~Program() override;

    // A variant whose program is missing or unsupported is destroyed at once and
    // marks the program invalid; null is ignored.
    void AddVariant(CompiledPassProgram* compiled, uint64_t keywordSet);
    bool IsValid() const { return m_HadVariants && !m_HadFailure; }
    // Null when there is none. Cached against the whole keyword set.
    CompiledPassProgram* SelectVariant();
    void UpdateShadowKeywordFlag();
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    void MergeChannels(ChannelAssigns& target) const;

    int GetVariantCount() const { return m_VariantCount; }
    CompiledPassProgram* GetVariant(int index) const { return m_Variants[index]; }
    uint64_t GetVariantKeywords(int index) const { return m_VariantKeywords[index]; }

private:
    std::vector<CompiledPassProgram*> m_Variants;
    std::vector<uint64_t> m_VariantKeywords;
    int32_t m_VariantCount;
    uint64_t m_CachedKeywords;
    int32_t m_CachedIndex;
    bool m_HadVariants;
    bool m_HadFailure;
    bool m_UsesShadowKeywords;
};

// The score of a variant compiled for `variant` under the keywords `enabled`: one
// for each keyword both have, minus 16 for each it needs that is off.
inline int ScoreVariant(uint64_t enabled, uint64_t variant)
{
    return __builtin_popcountll(enabled & variant) - 16 * __builtin_popcountll(variant & ~enabled);
}
}
