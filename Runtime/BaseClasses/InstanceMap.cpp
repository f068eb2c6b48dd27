#include "Runtime/BaseClasses/InstanceMap.h"
#include "Runtime/Allocator/MemoryMacros.h"

// Stands for the table while none could be allocated: one empty bucket.
constinit InstanceMap::Entry InstanceMap::s_NoBuckets = { InstanceMap::kEmptyKey, nullptr };

InstanceMap::Entry* InstanceMap::MakeBuckets(size_t bucketCount)
{
    Entry* entries = static_cast<Entry*>(LabeledAlloc(bucketCount * sizeof(Entry), 16, kMemSTL, 0, "Runtime/BaseClasses/InstanceMap", 1));
    if (entries == nullptr)
        return nullptr;
    for (size_t bucket = 0; bucket < bucketCount; ++bucket)
        entries[bucket] = Entry{ kEmptyKey, nullptr };
    return entries;
}

InstanceMap::InstanceMap(size_t bucketCount) : InstanceMap()
{
    Rehash(bucketCount);
}

void InstanceMap::Clear()
{
    FreeBuckets(m_Entries);
    m_Entries = &s_NoBuckets;
    m_Mask = 0;
    m_Count = 0;
    m_Deleted = 0;
}

void InstanceMap::FreeBuckets(Entry* entries)
{
    if (entries != &s_NoBuckets)
        LabeledFree(entries, kMemSTL);
}

bool InstanceMap::Rehash(size_t bucketCount)
{
    while (bucketCount < 2 || (bucketCount & (bucketCount - 1)) != 0 || bucketCount <= m_Count * 2)
        bucketCount = bucketCount < 2 ? 2 : (bucketCount | (bucketCount - 1)) + 1;
    Entry* entries = MakeBuckets(bucketCount);
    if (entries == nullptr)
        return false;
    Entry* old = m_Entries;
    const size_t oldBuckets = m_Mask + 1;
    m_Entries = entries;
    m_Mask = bucketCount - 1;
    m_Deleted = 0;
    for (size_t bucket = 0; bucket < oldBuckets; ++bucket)
    {
        if (IsReservedKey(old[bucket].key))
            continue;
        size_t target = Home(old[bucket].key);
        while (m_Entries[target].key != kEmptyKey)
            target = (target + 1) & m_Mask;
        m_Entries[target] = old[bucket];
    }
    FreeBuckets(old);
    return true;
}

bool InstanceMap::Set(InstanceID instanceID, Object* object)
{
    if (IsReservedKey(instanceID))
        return false;
    // Room for one more at most half full; a table choked by deleted entries is rebuilt at its size.
    if ((m_Count + m_Deleted + 1) * 2 > m_Mask + 1)
    {
        size_t buckets = (m_Count + 1) * 4 > m_Mask + 1 ? (m_Mask + 1) * 2 : m_Mask + 1;
        if (!Rehash(buckets))
            return false;
    }
    size_t reuse = SIZE_MAX;
    for (size_t bucket = Home(instanceID);; bucket = (bucket + 1) & m_Mask)
    {
        Entry& entry = m_Entries[bucket];
        if (entry.key == instanceID)
        {
            entry.object = object;
            return true;
        }
        if (entry.key == kDeletedKey && reuse == SIZE_MAX)
            reuse = bucket;
        if (entry.key == kEmptyKey)
        {
            if (reuse != SIZE_MAX)
                --m_Deleted;
            m_Entries[reuse != SIZE_MAX ? reuse : bucket] = Entry{ instanceID, object };
            ++m_Count;
            return true;
        }
    }
}

void InstanceMap::Erase(InstanceID instanceID)
{
    if (IsReservedKey(instanceID))
        return;
    for (size_t bucket = Home(instanceID);; bucket = (bucket + 1) & m_Mask)
    {
        Entry& entry = m_Entries[bucket];
        if (entry.key == kEmptyKey)
            return;
        if (entry.key == instanceID)
        {
            entry = Entry{ kDeletedKey, nullptr };
            --m_Count;
            ++m_Deleted;
            return;
        }
    }
}
