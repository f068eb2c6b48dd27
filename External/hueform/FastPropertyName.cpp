#include "External/hueform/FastPropertyName.h"
#include <cstring>
#include <map>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
struct ByteWiseLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

// Keys are heap copies owned by the map.
typedef std::map<const char*, int32_t, ByteWiseLess> NameMap;

NameMap* s_Names = nullptr;
int32_t s_NextPlainIndex = 0;

// Materials read on the loading thread register their names too, so every touch
// of the map is under this lock; built-in names read constant tables and need none.
// Made on first use so that names registered by static initialisers find it.
Mutex& RegistryMutex()
{
    static Mutex mutex;
    return mutex;
}

int32_t IndexForNewName(const char* name)
{
    int builtin = -1;
    if (FindBuiltinVectorParam(name, &builtin))
        return int32_t(uint32_t(builtin) | FastPropertyName::kBuiltinVectorTag);
    if (FindBuiltinMatrixParam(name, &builtin))
        return int32_t(uint32_t(builtin) | FastPropertyName::kBuiltinMatrixTag);
    if (FindBuiltinTextureParam(name, &builtin))
        return int32_t(uint32_t(builtin) | FastPropertyName::kBuiltinTextureTag);
    return s_NextPlainIndex++;
}

const char* OrNonInit(const char* name)
{
    return name != nullptr ? name : "<noninit>";
}
}

void FastPropertyName::Init(const char* name)
{
    Mutex::AutoLock lock(RegistryMutex());
    if (s_Names == nullptr)
    {
        BuildBuiltinShaderParamTables();
        s_Names = new NameMap;
    }
    NameMap::const_iterator found = s_Names->find(name);
    if (found != s_Names->end())
    {
        index = found->second;
        return;
    }
    index = IndexForNewName(name);
    const size_t size = strlen(name) + 1;
    char* copy = new char[size];
    memcpy(copy, name, size);
    s_Names->insert(NameMap::value_type(copy, index));
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return "<noninit>";
    switch (uint32_t(index) & kTagMask)
    {
    case kBuiltinVectorTag: return OrNonInit(GetBuiltinVectorName(BuiltinIndex()));
    case kBuiltinMatrixTag: return OrNonInit(GetBuiltinMatrixName(BuiltinIndex()));
    case kBuiltinTextureTag: return OrNonInit(GetBuiltinTextureName(BuiltinIndex()));
    default: break;
    }
    // Used for messages and serialization only: a walk is fine.
    Mutex::AutoLock lock(RegistryMutex());
    if (s_Names != nullptr)
    {
        for (const NameMap::value_type& entry : *s_Names)
            if (entry.second == index)
                return entry.first;
    }
    return "<noninit>";
}

// Names keep their indices for the whole process: drawing code holds names in statics,
// and a table made anew would give those names other indices than the statics hold.
void CleanupFastPropertyNames()
{
    ReleaseBuiltinShaderParamTables();
}
