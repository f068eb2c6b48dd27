/*
 * Hash table from instance ID to object, with collisions resolved by stepping to the next bucket.
 * Set makes room through Rehash before it probes, so an empty bucket remains to end each search.
 * Erase leaves a deleted mark that still counts as load until a rebuild drops it. A map without
 * memory of its own points at the shared s_NoBuckets, which is only read.
 */
#include "Runtime/BaseClasses/InstanceMap.h"
#include "Runtime/Allocator/MemoryMacros.h"

// Stands for the table while none could be allocated: one empty bucket.
constinit InstanceMap::Entry InstanceMap::s_NoBuckets = { InstanceMap::kEmptyKey, kClassIDNone, nullptr };

InstanceMap::Entry* InstanceMap::MakeBuckets(size_t bucketCount)
{
    Entry* entries = static_cast<Entry*>(LabeledAlloc(bucketCount * sizeof(Entry), 16, kMemSTL, 0, "Runtime/BaseClasses/InstanceMap", 1));
    if (entries == nullptr)
        return nullptr;
    for (size_t bucket = 0; bucket < bucketCount; ++bucket)
        entries[bucket] = Entry{ kEmptyKey, kClassIDNone, nullptr };
    return entries;
}

// Delegating first gives Rehash valid members to read; if it finds no memory, the map stays empty
// and the next Set tries again.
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

// Does not look for a duplicate or touch m_Count, so it serves only rebuilds, where no deleted
// marks remain.
void InstanceMap::PlaceAbsent(const Entry& entry)
{
    size_t target = Home(entry.key);
    while (m_Entries[target].key != kEmptyKey)
        target = (target + 1) & m_Mask;
    m_Entries[target] = entry;
}

// A table of the same size is reused: a large one would otherwise come back as
// fresh pages to fault in again, and only its live entries need moving.
bool InstanceMap::RebuildInPlace()
{
    Entry* live = m_Count != 0 ? static_cast<Entry*>(LabeledAlloc(m_Count * sizeof(Entry), 16, kMemSTL, 0, "Runtime/BaseClasses/InstanceMap", 1)) : nullptr;
    if (m_Count != 0 && live == nullptr)
        return false;
    size_t liveCount = 0;
    for (size_t bucket = 0; bucket <= m_Mask; ++bucket)
    {
        if (!IsReservedKey(m_Entries[bucket].key))
            live[liveCount++] = m_Entries[bucket];
        m_Entries[bucket] = Entry{ kEmptyKey, kClassIDNone, nullptr };
    }
    m_Deleted = 0;
    for (size_t i = 0; i < liveCount; ++i)
        PlaceAbsent(live[i]);
    if (live != nullptr)
        LabeledFree(live, kMemSTL);
    return true;
}

bool InstanceMap::Rehash(size_t bucketCount)
{
    // Adds the lowest set bit until a power of two remains: 9 becomes 10, 12, then 16. With 8
    // entries 16 is not more than twice the count, so it goes on to 32.
    while (bucketCount < 2 || (bucketCount & (bucketCount - 1)) != 0 || bucketCount <= m_Count * 2)
        bucketCount = bucketCount < 2 ? 2 : (bucketCount | (bucketCount - 1)) + 1;
    if (m_Entries != &s_NoBuckets && bucketCount == m_Mask + 1)
        return RebuildInPlace();
    Entry* entries = MakeBuckets(bucketCount);
    if (entries == nullptr)
        return false;
    Entry* old = m_Entries;
    const size_t oldBuckets = m_Mask + 1;
    // Home masks with m_Mask, so the new table and mask must be in place before entries are moved.
    m_Entries = entries;
    m_Mask = bucketCount - 1;
    m_Deleted = 0;
    for (size_t bucket = 0; bucket < oldBuckets; ++bucket)
    {
        if (!IsReservedKey(old[bucket].key))
            PlaceAbsent(old[bucket]);
    }
    FreeBuckets(old);
    return true;
}

bool InstanceMap::Reserve(size_t count)
{
    if ((m_Count + m_Deleted + count) * 2 <= m_Mask + 1)
        return true;
    const size_t needed = (m_Count + count) * 2 + 1;
    return Rehash(needed > m_Mask + 1 ? needed : m_Mask + 1);
}

bool InstanceMap::Set(InstanceID instanceID, Object* object, ClassID classID)
{
    if (IsReservedKey(instanceID))
        return false;
    // Room for one more at most half full; a table choked by deleted entries is rebuilt at its size.
    if ((m_Count + m_Deleted + 1) * 2 > m_Mask + 1)
    {
        // With 16 buckets, 8 live entries give 36 > 16 and so 32 buckets; 3 live and 5 deleted
        // give 16, not above 16, so the size stays.
        size_t buckets = (m_Count + 1) * 4 > m_Mask + 1 ? (m_Mask + 1) * 2 : m_Mask + 1;
        if (!Rehash(buckets))
            return false;
    }
    // A deleted bucket is only remembered here, since the ID may still sit further along; taking
    // it at once could enter the ID twice.
    size_t reuse = SIZE_MAX;
    for (size_t bucket = Home(instanceID);; bucket = (bucket + 1) & m_Mask)
    {
        Entry& entry = m_Entries[bucket];
        if (entry.key == instanceID)
        {
            entry.classID = classID;
            entry.object = object;
            return true;
        }
        if (entry.key == kDeletedKey && reuse == SIZE_MAX)
            reuse = bucket;
        if (entry.key == kEmptyKey)
        {
            if (reuse != SIZE_MAX)
                --m_Deleted;
            m_Entries[reuse != SIZE_MAX ? reuse : bucket] = Entry{ instanceID, classID, object };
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
            // Emptying the bucket would cut off entries that were pushed past it, as Find stops at
            // an empty key.
            entry = Entry{ kDeletedKey, kClassIDNone, nullptr };
            --m_Count;
            ++m_Deleted;
            return;
        }
    }
}
