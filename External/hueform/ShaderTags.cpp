/*
 * Interns tag texts as integers in one map that ignores letter case and is created on first use.
 */
#include "External/hueform/ShaderTags.h"
#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace
{
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i)
        {
            const int ca = tolower((unsigned char)a[i]);
            const int cb = tolower((unsigned char)b[i]);
            if (ca != cb)
                return ca < cb;
        }
        // When the common parts match, the shorter text sorts first; equal lengths make the texts
        // one key.
        return a.size() < b.size();
    }
};

typedef std::map<std::string, int, CaseInsensitiveLess> TagMap;

TagMap& Tags()
{
    static TagMap tags;
    return tags;
}
}

int RegisterTag(const char* text)
{
    TagMap& tags = Tags();
    const int next = int(tags.size());
    // With 3 tags stored a new text gets 3; emplace leaves a known text's id unchanged.
    return tags.emplace(text, next).first->second;
}

const char* GetTagName(int id)
{
    for (const TagMap::value_type& entry : Tags())
        if (entry.second == id)
            return entry.first.c_str();
    return "<unknown tag>";
}

void CleanupShaderTags()
{
    Tags().clear();
}
