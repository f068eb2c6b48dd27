/*
 * Maps source IDs to clone IDs in a vector that insertion keeps sorted and lookup searches; the
 * functor passes unmapped IDs through unchanged.
 */
#include "Runtime/Misc/TempRemapTable.h"
#include <algorithm>

namespace
{
bool SourceLess(const TempRemapTable::Pair& pair, InstanceID source)
{
    return pair.first < source;
}
}

bool TempRemapTable::Insert(InstanceID source, InstanceID clone)
{
    Container::iterator place = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source, SourceLess);
    if (place != m_Pairs.end() && place->first == source)
        return false;
    // The place found is the first pair not below the source: with 3 and 9 present, 5 goes before
    // 9.
    m_Pairs.insert(place, Pair(source, clone));
    return true;
}

InstanceID TempRemapTable::Find(InstanceID source) const
{
    const_iterator place = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source, SourceLess);
    if (place != m_Pairs.end() && place->first == source)
        return place->second;
    return kInstanceIDNone;
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, int32_t)
{
    const InstanceID clone = m_Table->Find(instanceID);
    return clone != kInstanceIDNone ? clone : instanceID;
}
