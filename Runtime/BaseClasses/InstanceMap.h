#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"

class Object;

// The instance map's table: open addressing with linear probing over a
// power-of-two bucket array under the "STL" label, empty key -1 and deleted
// key -2 (never real IDs: run-time IDs start at -12, file IDs are positive).
// At most half the buckets are in use, counting deleted ones. Each entry keeps
// its object's class ID in the bucket's spare word, so walks by class leave the
// objects of other classes untouched. Not locked: the object registry guards it.
class InstanceMap
{
public:
    enum : InstanceID { kEmptyKey = -1, kDeletedKey = -2 };

    // No buckets yet: finds nothing and makes its table on the first Set.
    constexpr InstanceMap() : m_Entries(&s_NoBuckets), m_Mask(0), m_Count(0), m_Deleted(0) {}
    explicit InstanceMap(size_t bucketCount);
    ~InstanceMap() { Clear(); }
    InstanceMap(const InstanceMap&) = delete;
    InstanceMap& operator=(const InstanceMap&) = delete;

    // The object under the ID, or null. Empty and deleted buckets hold null,
    // so the reserved keys find nothing either.
    Object* Find(InstanceID instanceID) const
    {
        for (size_t bucket = Home(instanceID);; bucket = (bucket + 1) & m_Mask)
        {
            const Entry& entry = m_Entries[bucket];
            if (entry.key == instanceID || entry.key == kEmptyKey)
                return entry.object;
        }
    }
    // Enters or replaces the ID's object of the given class; false for a
    // reserved key or when a needed growth found no memory.
    bool Set(InstanceID instanceID, Object* object, ClassID classID);
    void Erase(InstanceID instanceID);
    // Moves the entries to a table of at least bucketCount buckets (a power of
    // two, more than twice the entries); false without memory, the map unchanged.
    // At the present size the table is rebuilt in place.
    bool Rehash(size_t bucketCount);
    // Room for count more entries without a rebuild between them: a bulk insert
    // grows the table or clears its deleted entries once, up front.
    bool Reserve(size_t count);
    // Forgets every entry and frees the table.
    void Clear();

    size_t GetCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_Mask + 1; }

    // Visits (ID, object) of every entry in bucket order.
    template<class Visit>
    void ForEach(Visit visit) const
    {
        for (size_t bucket = 0; bucket <= m_Mask; ++bucket)
        {
            if (!IsReservedKey(m_Entries[bucket].key))
                visit(m_Entries[bucket].key, m_Entries[bucket].object);
        }
    }
    // Visits (ID, class ID, object) of every entry in bucket order.
    template<class Visit>
    void ForEachWithClass(Visit visit) const
    {
        for (size_t bucket = 0; bucket <= m_Mask; ++bucket)
        {
            const Entry& entry = m_Entries[bucket];
            if (!IsReservedKey(entry.key))
                visit(entry.key, entry.classID, entry.object);
        }
    }

private:
    struct Entry
    {
        InstanceID key;
        ClassID classID;
        Object* object;
    };

    // IDs come in dense runs (counters stepping by 2, preallocated file
    // ranges). Placed side by side a run becomes one long probe sequence that
    // a lookup of a destroyed or foreign ID walks to its end; scattered
    // completely, objects made together lose their shared cache lines. So runs
    // of eight neighbouring IDs keep neighbouring buckets, and a
    // multiplicative hash scatters the groups over the table.
    size_t Home(InstanceID instanceID) const
    {
        const uint32_t key = uint32_t(instanceID) >> 1;
        const uint64_t group = (uint64_t(key >> 4) * 0x9E3779B97F4A7C15ull) >> 28;
        return size_t((group & ~uint64_t(15)) | (key & 15)) & m_Mask;
    }
    static bool IsReservedKey(InstanceID instanceID) { return instanceID == kEmptyKey || instanceID == kDeletedKey; }
    // Enters an entry whose key the table does not hold, into the first empty bucket.
    void PlaceAbsent(const Entry& entry);
    bool RebuildInPlace();
    static Entry* MakeBuckets(size_t bucketCount);
    static void FreeBuckets(Entry* entries);
    static constinit Entry s_NoBuckets;

    Entry* m_Entries;
    size_t m_Mask;
    size_t m_Count;
    size_t m_Deleted;
};
