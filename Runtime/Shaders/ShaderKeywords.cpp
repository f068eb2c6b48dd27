/*
 * Maps keyword names to small indices and keeps sets of them as two 32-bit halves. The name table
 * is built on the first request, and the index returned there is what the set methods take. One
 * global set lives beside the table, and clearing the table leaves its bits alone.
 */
#include "Runtime/Shaders/ShaderKeywords.h"
#include <map>
#include <string>

namespace
{
const char* const kBuiltinKeywords[] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
    "SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "LIGHTMAP_OFF", "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON",
};

typedef std::map<std::string, int32_t> KeywordTable;
KeywordTable* s_Keywords = nullptr;
ShaderKeywordSet s_GlobalKeywords;

int32_t Register(KeywordTable& table, const char* name)
{
    KeywordTable::const_iterator found = table.find(name);
    if (found != table.end())
        return found->second;
    // The size before insertion is the next free index: with the 19 built-in names in, the first
    // new one gets 19.
    const int32_t count = int32_t(table.size());
    if (count >= kMaxShaderKeywords)
        return count;
    table.emplace(name, count);
    return count;
}
}

void ShaderKeywordSet::Enable(int index)
{
    // Turns away 64, the index given once the table is full, which would shift a 32-bit half by
    // 32. Index 35 sets bit 3 of m_High.
    if (index < 0 || index >= kMaxShaderKeywords)
        return;
    if (index < 32)
        m_Low |= 1u << index;
    else
        m_High |= 1u << (index - 32);
}

void ShaderKeywordSet::Disable(int index)
{
    if (index < 0 || index >= kMaxShaderKeywords)
        return;
    if (index < 32)
        m_Low &= ~(1u << index);
    else
        m_High &= ~(1u << (index - 32));
}

bool ShaderKeywordSet::IsEnabled(int index) const
{
    if (index < 0 || index >= kMaxShaderKeywords)
        return false;
    return index < 32 ? (m_Low >> index & 1u) != 0 : (m_High >> (index - 32) & 1u) != 0;
}

int32_t GetShaderKeywordIndex(const char* name)
{
    if (s_Keywords == nullptr)
    {
        s_Keywords = new KeywordTable;
        // Array order fixes these indices: SPOT is 0, POINT is 3.
        for (const char* builtin : kBuiltinKeywords)
            Register(*s_Keywords, builtin);
    }
    return Register(*s_Keywords, name);
}

void CleanupShaderKeywords()
{
    delete s_Keywords;
    s_Keywords = nullptr;
}

ShaderKeywordSet& GetGlobalShaderKeywords()
{
    return s_GlobalKeywords;
}
