#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

namespace
{
// No class of the player is registered under this ID; its group stays empty.
const ClassID kClassIDGroupFour = 156;
}

int AwakeFromLoadQueue::BucketForClassID(ClassID classID)
{
    if (classID == kClassIDMonoBehaviour)
        return 4;
    if (classID == kClassIDGroupFour)
        return 3;
    if (classID == kClassIDRigidbody)
        return 1;
    if (classID == kClassIDGameObject || IsClassIDDerivedFrom(classID, kClassIDComponent))
        return 2;
    return 0;
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (std::vector<Item>& bucket : m_Buckets)
        bucket.reserve(count);
    m_AddedOrder.reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    Add(object.GetInstanceID(), object.GetClassID());
}

void AwakeFromLoadQueue::Add(InstanceID instanceID, ClassID classID)
{
    m_Buckets[BucketForClassID(classID)].emplace_back(instanceID, classID);
    m_AddedOrder.push_back(instanceID);
}

void AwakeFromLoadQueue::CheckConsistencyAll()
{
    for (InstanceID instanceID : m_AddedOrder)
    {
        // Only what is in memory: an object unloaded meanwhile is repaired when it loads again.
        Object* object = LookupInstanceMapLocked(instanceID);
        if (object != nullptr)
            object->CheckConsistency();
    }
}

void AwakeFromLoadQueue::AwakeBucket(std::vector<Item>& bucket, int mode)
{
    for (const Item& item : bucket)
    {
        Object* object = ResolveObjectReference(item.first);
        if (object != nullptr)
            object->WakeUp(mode);
    }
}

void AwakeFromLoadQueue::AwakeAll(int mode)
{
    for (std::vector<Item>& bucket : m_Buckets)
    {
        // Loads append in ascending ID order: then one pass proves there is nothing to sort.
        auto byInstanceID = [](const Item& a, const Item& b) { return a.first < b.first; };
        if (!std::is_sorted(bucket.begin(), bucket.end(), byInstanceID))
            std::sort(bucket.begin(), bucket.end(), byInstanceID);
        AwakeBucket(bucket, mode);
    }
}

void AwakeFromLoadQueue::AwakeAllUnsorted(int mode)
{
    for (std::vector<Item>& bucket : m_Buckets)
        AwakeBucket(bucket, mode);
}
