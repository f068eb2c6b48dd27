#pragma once
#include <cstdint>

// Shader variants are compiled for sets of keywords; each keyword name has a small
// fixed index and a set is a 64-bit mask. The first 19 indices are the built-in
// keywords; names met later take 19 to 63 in order of first request.
enum { kMaxShaderKeywords = 64 };

// Bit i set = keyword i on. Indices of 64 and above touch no bit.
class ShaderKeywordSet
{
public:
    ShaderKeywordSet() = default;
    explicit ShaderKeywordSet(uint64_t mask) : m_Low(uint32_t(mask)), m_High(uint32_t(mask >> 32)) {}

    void Enable(int index);
    void Disable(int index);
    bool IsEnabled(int index) const;
    void Reset() { m_Low = m_High = 0; }

    uint64_t GetMask() const { return uint64_t(m_High) << 32 | m_Low; }
    bool operator==(const ShaderKeywordSet& other) const { return m_Low == other.m_Low && m_High == other.m_High; }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }

private:
    uint32_t m_Low = 0;
    uint32_t m_High = 0;
};

// The index of the name (exact, case-sensitive); registers it while fewer than 64
// names are known. Every later new name answers 64, which is in no set.
int32_t GetShaderKeywordIndex(const char* name);
// Forgets the table; a later request builds it again.
void CleanupShaderKeywords();

// The one keyword set of the engine, written by the render loops and read when a
// program variant is chosen.
ShaderKeywordSet& GetGlobalShaderKeywords();
