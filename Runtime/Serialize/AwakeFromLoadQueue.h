#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"

class Object;

// Wakes a batch of loaded or cloned objects in class groups: assets and
// managers first, then rigid bodies, game objects and components, class 156,
// script components last; each group by ascending instance ID.
class AwakeFromLoadQueue
{
public:
    enum { kBucketCount = 5 };

    void Reserve(size_t count);
    void Add(Object& object);
    // The object's own ID and class, when the caller has them without reading the object.
    void Add(InstanceID instanceID, ClassID classID);
    // Repairs every loaded object once, in the order they were added, before any wakes.
    void CheckConsistencyAll();
    // Objects no longer in memory are loaded on demand.
    void AwakeAll(int mode);
    void AwakeAllUnsorted(int mode);

    static int BucketForClassID(ClassID classID);

private:
    typedef std::pair<InstanceID, ClassID> Item;

    void AwakeBucket(std::vector<Item>& bucket, int mode);

    std::vector<Item> m_Buckets[kBucketCount];
    std::vector<InstanceID> m_AddedOrder;
};
