#pragma once
#include <atomic>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/PersistentObjectSource.h"
#include "Runtime/Serialize/FileReferenceConversion.h"
#include "Runtime/Serialize/InstanceIDRemapper.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/MemoryPool.h"
#include <sparsehash/dense_hash_map>

class AwakeFromLoadQueue;
struct LoadProgress;

// The registry of data files ("streams", one per path ever named) and of the
// objects in them: opens a stream's file when one of its objects is needed,
// maps (stream, local ID) to instance IDs and back, loads on demand on the
// main thread and, through the loaders below, on the loading thread.
//
// Locks: the main mutex, then the integration mutex, then the object
// registry's lock; the memory-stream mutex alone or inside the main mutex.
// The main thread only try-locks the integration mutex per frame.
class PersistentManager : public PersistentObjectSource
{
public:
    explicit PersistentManager(int maxCachedBlocks);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // Stream index of the path, or -1 when it is new and create is false.
    virtual int InsertPathName(const std::string& path, bool create) = 0;
    virtual int InsertPathNameInternal(const std::string& path, bool create) = 0;
    virtual std::string PathIDToPathNameInternal(int streamIndex) = 0;
    virtual ExternalFileReference PathIDToFileIdentifierInternal(int streamIndex) = 0;

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // Paths: remaps compare ignoring case.
    void SetPathRemap(const std::string& path, const std::string& absolutePath);
    std::string RemapPath(const std::string& path);
    bool IsStreamLoaded(const std::string& path);
    SerializedFile* GetSerializedFile(const std::string& path);
    bool LoadMemoryStream(const std::string& path, uint8_t** blocks, uint32_t baseOffset, uint32_t totalLength);
    bool HasMemoryStream(const std::string& path);
    void CloseStream(const std::string& path);
    void UnloadNonMemoryStreams();

    // Instance IDs.
    InstanceID PathAndFileIDToInstanceID(const std::string& path, int32_t localID);
    InstanceID FileAndLocalIDToInstanceID(int streamIndex, int32_t localID);
    bool InstanceIDToFileAndLocalID(InstanceID instanceID, int& streamIndex, int32_t& localID);
    void RemoveInstanceID(InstanceID instanceID);
    // Relative to the stream being read or written.
    InstanceID FileReferenceToInstanceID(FileReference reference);
    FileReference InstanceIDToFileReference(InstanceID instanceID);
    void ReserveInstanceIDRanges();
    InstanceID GetHighestInstanceID();
    // Mode 1 or 2 also marks the object destroyed in its open file.
    void MakeObjectUnpersistent(InstanceID instanceID, int mode);
    bool IsObjectAvailable(InstanceID instanceID) override;
    ClassID GetClassIDFromPathAndFileID(const std::string& path, int32_t localID);

    // Main thread.
    Object* LoadObject(InstanceID instanceID) override;
    bool RereadObject(Object& object);

    // Loading thread (any thread but the main thread).
    Object* LoadObjectThreaded(InstanceID instanceID);
    // Returns 1 when the file does not open; count -1 loads every available object.
    int LoadFileCompletelyThreaded(const std::string& path, int32_t* localIDs, InstanceID* instanceIDs, int count, bool preallocate, LoadProgress* progress);
    void LoadObjectsThreaded(const InstanceID* instanceIDs, int count, LoadProgress* progress);
    // Returns when the main thread has integrated every entry. integrationWanted, when
    // given, runs once integration is allowed, to wake whoever integrates.
    void WaitForIntegration(void (*integrationWanted)() = nullptr);

    // Integration on the main thread.
    void IntegrateThreadedObjectsWithTimeout(float budgetSeconds);
    void IntegrateLoadedObjects();
    // Returns with the integration mutex held; AwakeLoadedObjects releases it.
    void CollectLoadedObjects(AwakeFromLoadQueue& queue);
    void AwakeLoadedObjects(AwakeFromLoadQueue& queue);
    Object* TakeQueuedObject(InstanceID instanceID);

    bool HasThreadedObjectsToIntegrate();
    // Entries wait and the per-frame integration may take them: outside a
    // WaitForIntegration they wait for the level loader's step instead.
    bool CanIntegrateThreadedObjectsNow();
    bool IsObjectQueued(InstanceID instanceID);
    Object* GetQueuedObject(InstanceID instanceID);

    // The seam of the object registry.
    Object* LoadObjectOnLoadingThread(InstanceID instanceID) override { return LoadObjectThreaded(instanceID); }
    void MakeObjectUnpersistent(InstanceID instanceID) override { MakeObjectUnpersistent(instanceID, 1); }

protected:
    // Every new stream calls this from InsertPathNameInternal.
    void AddStreamSlot();

private:
    // Sorted (key, value) pairs searched by binary search.
    class IndexMap
    {
    public:
        bool Find(int key, int& value) const;
        void Insert(int key, int value);
        void Clear() { m_Pairs.clear(); }

    private:
        std::vector<std::pair<int, int>> m_Pairs;
    };

    struct Stream
    {
        SerializedFile* file = nullptr;
        IndexMap localToGlobal;
        IndexMap globalToLocal;
    };

    // An entry of the integration list; nodes come from the integration pool.
    struct ThreadedEntry
    {
        explicit ThreadedEntry(InstanceID id) : node(this), instanceID(id), classID(kClassIDNone), object(nullptr), done(false) {}
        ListNode<ThreadedEntry> node;
        InstanceID instanceID;
        // Taken while the loading thread still has the object at hand, so a bulk
        // integration registers and queues it without reading it again.
        ClassID classID;
        Object* object;
        bool done;
    };
    // The first entry of an ID and how many the list holds, so queries never walk the list.
    struct QueuedSlot
    {
        ThreadedEntry* first;
        int count;
    };
    struct InstanceIDHash
    {
        // Loaded IDs are handed out in steps of 2 and queued and integrated in that order:
        // rotated by one bit they fill neighbouring buckets, so a bulk load walks the
        // table in order instead of missing the cache on every entry.
        size_t operator()(InstanceID instanceID) const
        {
            const uint32_t id = uint32_t(instanceID);
            return size_t((id >> 1) | (id << 31));
        }
    };
    typedef google::dense_hash_map<InstanceID, QueuedSlot, InstanceIDHash> QueuedIndex;

    // The stream on top of the active-stream stack while one object is read.
    class ActiveStream
    {
    public:
        ActiveStream(PersistentManager& manager, int streamIndex) : m_Stack(manager.m_ActiveStreams) { m_Stack.push_back(streamIndex); }
        ~ActiveStream() { m_Stack.pop_back(); }
        ActiveStream(const ActiveStream&) = delete;
        ActiveStream& operator=(const ActiveStream&) = delete;

    private:
        std::deque<int>& m_Stack;
    };

    SerializedFile* OpenStreamFile(int streamIndex);
    // The open file that holds the object; null when the ID is unknown or its file does not open.
    SerializedFile* OpenFileOfInstanceID(InstanceID instanceID, InstanceIDRemapper::FileAndLocalID& place);
    void BuildRemapTables(int streamIndex);
    void CloseStreamFile(int streamIndex);
    // Under the integration mutex.
    ThreadedEntry* FindEntry(InstanceID instanceID);
    ThreadedEntry* FirstEntry() const { return m_IntegrationList.IsEmpty() ? nullptr : m_IntegrationList.First()->GetOwner(); }
    void RemoveEntry(ThreadedEntry* entry);
    // Integration mutex held: wakes a WaitForIntegration once nothing is left.
    void ReportIntegrationDrainedLocked();
    bool HasEntry(InstanceID instanceID);
    // The steps of one loading-thread read.
    ThreadedEntry* AppendEntry(InstanceID instanceID);
    ThreadedEntry* AppendEntryLocked(InstanceID instanceID);
    Object* ReadEntry(ThreadedEntry* entry, SerializedFile& file, int32_t localID, bool persistent);
    void WakeUpReadObject(Object* object);
    // Hands the woken object over and appends an entry for `next` unless it is none; returns that entry.
    ThreadedEntry* PublishEntry(ThreadedEntry* entry, Object* object, InstanceID next);
    void FinishEntry(ThreadedEntry* entry, Object* object);
    int NextToRead(const InstanceID* instanceIDs, int count, int from, LoadProgress* progress) const;
    void ClearQueuedAndLoadedIDs(InstanceID* instanceIDs, int count);
    // Whether a nested on-demand read has the object in hand; the main mutex must be held.
    bool IsBeingLoaded(InstanceID instanceID) const;

    static FileReference ConvertInstanceIDToFileReference(int32_t instanceID);
    static int32_t ConvertFileReferenceToInstanceID(FileReference reference);

    std::vector<Stream> m_Streams;
    InstanceIDRemapper m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemap;
    int m_MaxCachedBlocks;
    std::deque<int> m_ActiveStreams;
    std::set<std::string> m_MemoryStreams;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_MemoryStreamMutex;

    std::atomic<bool> m_AllowIntegration;
    // Posted by the main thread when it leaves the list empty while integration is allowed.
    Semaphore m_IntegrationDrained;
    List<ThreadedEntry> m_IntegrationList;
    size_t m_IntegrationCount;
    MemoryPool m_IntegrationPool;
    QueuedIndex m_QueuedIndex;
    std::set<InstanceID> m_LoadingSet;
};

PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
