// The persistent manager's loaders for non-main threads and the main
// thread's integration of what they loaded.
#include <algorithm>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Serialize/PersistentManager";
const double kIntegrationPollSeconds = 0.1;

void AddProgress(LoadProgress* progress, float count)
{
    if (progress != nullptr)
        progress->Add(count);
}
}

PersistentManager::ThreadedEntry* PersistentManager::FindEntry(InstanceID instanceID)
{
    QueuedIndex::const_iterator found = m_QueuedIndex.find(instanceID);
    return found != m_QueuedIndex.end() ? found->second.first : nullptr;
}

bool PersistentManager::HasEntry(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return FindEntry(instanceID) != nullptr;
}

PersistentManager::ThreadedEntry* PersistentManager::AppendEntry(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return AppendEntryLocked(instanceID);
}

PersistentManager::ThreadedEntry* PersistentManager::AppendEntryLocked(InstanceID instanceID)
{
    ThreadedEntry* entry = new (m_IntegrationPool.Allocate()) ThreadedEntry(instanceID);
    m_IntegrationList.PushBack(entry->node);
    ++m_IntegrationCount;
    QueuedSlot& slot = m_QueuedIndex[instanceID];
    if (slot.count++ == 0)
        slot.first = entry;
    return entry;
}

void PersistentManager::RemoveEntry(ThreadedEntry* entry)
{
    QueuedIndex::iterator found = m_QueuedIndex.find(entry->instanceID);
    if (--found->second.count == 0)
        m_QueuedIndex.erase(found);
    else if (found->second.first == entry)
    {
        // A later entry of the same ID (a read that made no object, then another) becomes the first.
        ListNode<ThreadedEntry>* next = entry->node.GetNextNode();
        while (next->GetOwner()->instanceID != entry->instanceID)
            next = next->GetNextNode();
        found->second.first = next->GetOwner();
    }
    --m_IntegrationCount;
    entry->~ThreadedEntry();
    m_IntegrationPool.Deallocate(entry);
}

Object* PersistentManager::ReadEntry(ThreadedEntry* entry, SerializedFile& file, int32_t localID, bool persistent)
{
    Object* object = nullptr;
    file.ReadObject(localID, entry->instanceID, kCreationModeLoadingThread, persistent, object);
    return object;
}

void PersistentManager::WakeUpReadObject(Object* object)
{
    if (object != nullptr)
        object->WakeUpOnLoadingThread();
}

// The object is handed over with the done flag: from then on the main thread
// may take the entry, so it is touched no more. Until then other threads see
// an entry without an object, which loaders (behind the main mutex) never ask for.
// The next ID of a bulk load is queued under the same lock, so a bulk load takes
// the integration lock once per object.
PersistentManager::ThreadedEntry* PersistentManager::PublishEntry(ThreadedEntry* entry, Object* object, InstanceID next)
{
    const ClassID classID = object != nullptr ? object->GetClassID() : kClassIDNone;
    Mutex::AutoLock lock(m_IntegrationMutex);
    entry->classID = classID;
    entry->object = object;
    entry->done = true;
    return next != kInstanceIDNone ? AppendEntryLocked(next) : nullptr;
}

void PersistentManager::FinishEntry(ThreadedEntry* entry, Object* object)
{
    WakeUpReadObject(object);
    PublishEntry(entry, object, kInstanceIDNone);
}

// The first index from `from` on to read; the ones passed over count as progress.
int PersistentManager::NextToRead(const InstanceID* instanceIDs, int count, int from, LoadProgress* progress) const
{
    while (from < count && (instanceIDs[from] == kInstanceIDNone || IsBeingLoaded(instanceIDs[from])))
    {
        AddProgress(progress, 1);
        ++from;
    }
    return from;
}

// Every change of the loading set is made holding the main mutex, which the caller
// holds: the set cannot change under this read, and the other threads only read it.
bool PersistentManager::IsBeingLoaded(InstanceID instanceID) const
{
    return !m_LoadingSet.empty() && m_LoadingSet.count(instanceID) != 0;
}

void PersistentManager::ClearQueuedAndLoadedIDs(InstanceID* instanceIDs, int count)
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        if (!m_QueuedIndex.empty())
        {
            for (int i = 0; i < count; ++i)
                if (instanceIDs[i] != kInstanceIDNone && FindEntry(instanceIDs[i]) != nullptr)
                    instanceIDs[i] = kInstanceIDNone;
        }
    }
    ObjectRegistryLock registryLock;
    ClearLoadedInstanceIDs(instanceIDs, count);
}

Object* PersistentManager::LoadObjectThreaded(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    if (Object* queued = GetQueuedObject(instanceID))
        return queued;
    // The caller missed the object in the instance map, but integration may have
    // taken it from the list since: integration registers before it removes the entry.
    if (Object* integrated = LookupInstanceMapLocked(instanceID))
        return integrated;
    InstanceIDRemapper::FileAndLocalID place;
    SerializedFile* file = OpenFileOfInstanceID(instanceID, place);
    if (file == nullptr)
        return nullptr;

    ThreadedEntry* entry;
    Object* object;
    {
        ActiveStream active(*this, place.streamIndex);
        entry = AppendEntry(instanceID);
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            m_LoadingSet.insert(instanceID);
        }
        // Objects of a file being loaded with preallocated IDs are not persistent.
        object = ReadEntry(entry, *file, place.localID, !m_Remapper.IsInPreallocatedRange(instanceID));
    }
    FinishEntry(entry, object);
    return object;
}

int PersistentManager::LoadFileCompletelyThreaded(const std::string& path, int32_t* localIDs, InstanceID* instanceIDs, int count, bool preallocate, LoadProgress* progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int streamIndex = InsertPathNameInternal(path, true);
    SerializedFile* file = OpenStreamFile(streamIndex);
    if (file == nullptr)
        return 1;

    std::vector<int32_t> listedLocalIDs;
    std::vector<InstanceID> listedInstanceIDs;
    if (count == -1)
    {
        file->ListObjects(listedLocalIDs);
        count = int(listedLocalIDs.size());
        if (progress != nullptr)
            progress->total += float(count);
        listedInstanceIDs.assign(count, kInstanceIDNone);
        localIDs = listedLocalIDs.data();
        instanceIDs = listedInstanceIDs.data();
    }

    if (preallocate)
    {
        int32_t maxLocalID = 0;
        for (int j = 0; j < count; ++j)
            maxLocalID = std::max(maxLocalID, localIDs[j]);
        // Local IDs too large for a range: load the ordinary way.
        preallocate = m_Remapper.BeginPreallocatedRange(streamIndex, maxLocalID);
    }
    for (int j = 0; j < count; ++j)
        instanceIDs[j] = m_Remapper.FileAndLocalIDToInstanceID(streamIndex, localIDs[j]);
    if (!preallocate)
        ClearQueuedAndLoadedIDs(instanceIDs, count);

    {
        // Room for every entry at once: the index never grows in the middle of the load.
        // The erased entries of earlier loads still take buckets and would make it grow
        // for every load; an empty index drops them first.
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        if (m_QueuedIndex.empty())
            m_QueuedIndex.clear_no_resize();
        m_QueuedIndex.resize(m_QueuedIndex.size() + size_t(count));
    }
    {
        ActiveStream active(*this, streamIndex);
        int j = NextToRead(instanceIDs, count, 0, progress);
        ThreadedEntry* entry = j < count ? AppendEntry(instanceIDs[j]) : nullptr;
        while (entry != nullptr)
        {
            Object* object = ReadEntry(entry, *file, localIDs[j], !preallocate);
            AddProgress(progress, 1);
            WakeUpReadObject(object);
            // Asked after the wake-up, which may have loaded a later ID on demand.
            j = NextToRead(instanceIDs, count, j + 1, progress);
            entry = PublishEntry(entry, object, j < count ? instanceIDs[j] : kInstanceIDNone);
        }
    }

    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        m_LoadingSet.clear();
    }
    if (preallocate)
        m_Remapper.EndPreallocatedRange();
    return 0;
}

void PersistentManager::LoadObjectsThreaded(const InstanceID* instanceIDs, int count, LoadProgress* progress)
{
    if (count == 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    std::vector<InstanceID> ids(instanceIDs, instanceIDs + count);
    ClearQueuedAndLoadedIDs(ids.data(), count);

    for (InstanceID instanceID : ids)
    {
        const bool skip = instanceID == kInstanceIDNone || IsBeingLoaded(instanceID);
        InstanceIDRemapper::FileAndLocalID place;
        SerializedFile* file = skip ? nullptr : OpenFileOfInstanceID(instanceID, place);
        if (file == nullptr)
        {
            AddProgress(progress, 1);
            continue;
        }
        ActiveStream active(*this, place.streamIndex);
        ThreadedEntry* entry = AppendEntry(instanceID);
        Object* object = ReadEntry(entry, *file, place.localID, true);
        AddProgress(progress, 1);
        FinishEntry(entry, object);
    }

    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    m_LoadingSet.clear();
}

void PersistentManager::WaitForIntegration(void (*integrationWanted)())
{
    // Posts left from an earlier wait are dropped: they would only wake this one early.
    while (m_IntegrationDrained.TryWaitForSignal())
    {
    }
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        m_AllowIntegration = true;
    }
    if (integrationWanted != nullptr)
        integrationWanted();
    // Woken when the main thread empties the list; the timeout keeps the poll as a bound.
    while (true)
    {
        m_IntegrationMutex.Lock();
        const bool empty = m_IntegrationList.IsEmpty();
        m_IntegrationMutex.Unlock();
        if (empty)
            break;
        m_IntegrationDrained.WaitForSignal(kIntegrationPollSeconds);
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_AllowIntegration = false;
}

void PersistentManager::ReportIntegrationDrainedLocked()
{
    if (m_AllowIntegration && m_IntegrationList.IsEmpty())
        m_IntegrationDrained.Signal();
}

void PersistentManager::IntegrateThreadedObjectsWithTimeout(float budgetSeconds)
{
    // The main thread never waits for the loading thread here.
    if (!m_AllowIntegration || !m_IntegrationMutex.TryLock())
        return;
    if (m_IntegrationList.IsEmpty() || !m_AllowIntegration)
    {
        m_IntegrationMutex.Unlock();
        return;
    }
    const double start = GetTimeSinceStartup();
    while (true)
    {
        ThreadedEntry* first = FirstEntry();
        if (!first->done)
        {
            ReportLogMessage("Stalling Integration because ThreadAwake for object is not completed", 0, kSourceFile, __LINE__, kLogModeError, 0);
            m_IntegrationMutex.Unlock();
            return;
        }
        Object* object = first->object;
        RemoveEntry(first);
        if (object != nullptr)
            RegisterInstanceID(object);
        ReportIntegrationDrainedLocked();
        m_IntegrationMutex.Unlock();
        // Repaired and woken outside the lock, so either may load other objects on demand.
        if (object != nullptr)
        {
            object->CheckConsistency();
            object->WakeUp(kWakeUpIntegratedFromLoadingThread);
        }

        if (!m_AllowIntegration || !m_IntegrationMutex.TryLock())
            return;
        if (m_IntegrationList.IsEmpty() || GetTimeSinceStartup() - start > budgetSeconds)
        {
            m_IntegrationMutex.Unlock();
            return;
        }
    }
}

void PersistentManager::IntegrateLoadedObjects()
{
    AwakeFromLoadQueue queue;
    CollectLoadedObjects(queue);
    AwakeLoadedObjects(queue);
}

void PersistentManager::CollectLoadedObjects(AwakeFromLoadQueue& queue)
{
    m_IntegrationMutex.Lock();
    ObjectRegistryLock registryLock;
    queue.Reserve(m_IntegrationCount);
    ReserveInstanceMapUnlocked(m_IntegrationCount);
    while (ThreadedEntry* entry = FirstEntry())
    {
        Object* object = entry->object;
        const InstanceID instanceID = entry->instanceID;
        const ClassID classID = entry->classID;
        RemoveEntry(entry);
        if (object == nullptr)
            continue;
        RegisterInstanceIDUnlocked(object, instanceID, classID);
        queue.Add(instanceID, classID);
    }
}

void PersistentManager::AwakeLoadedObjects(AwakeFromLoadQueue& queue)
{
    queue.CheckConsistencyAll();
    queue.AwakeAll(kWakeUpIntegratedFromLoadingThread);
    m_IntegrationMutex.Unlock();
}

Object* PersistentManager::TakeQueuedObject(InstanceID instanceID)
{
    m_IntegrationMutex.Lock();
    ThreadedEntry* entry = FindEntry(instanceID);
    if (entry == nullptr)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (!entry->done)
    {
        ReportLogMessage("Internal thread activation error. Activating object that has not been fully thread loaded.", 0, kSourceFile, __LINE__, kLogModeError, 0);
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    RemoveEntry(entry);
    if (object != nullptr)
        RegisterInstanceID(object);
    ReportIntegrationDrainedLocked();
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
    {
        object->CheckConsistency();
        object->WakeUp(kWakeUpIntegratedFromLoadingThread);
    }
    return object;
}

bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return !m_IntegrationList.IsEmpty();
}

bool PersistentManager::CanIntegrateThreadedObjectsNow()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_AllowIntegration && !m_IntegrationList.IsEmpty();
}

bool PersistentManager::IsObjectQueued(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return FindEntry(instanceID) != nullptr || m_LoadingSet.count(instanceID) != 0;
}

Object* PersistentManager::GetQueuedObject(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ThreadedEntry* entry = FindEntry(instanceID);
    return entry != nullptr ? entry->object : nullptr;
}
