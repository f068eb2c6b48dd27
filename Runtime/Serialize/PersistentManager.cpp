/*
 * Ties instance IDs to objects in serialized files and loads those objects on demand. An ID goes
 * through the remapper to a stream index and local ID, the stream's file is opened if needed, and
 * the object is read from it. While an object is read, its stream is the active one, and the
 * references inside it are converted through that stream's local and global index tables. m_Mutex
 * guards the streams, the remapper and the path remaps; methods that hold it call others that lock
 * it again, so it must be re-entrant.
 */
#include "Runtime/Serialize/PersistentManager.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kSourceFile = "Runtime/Serialize/PersistentManager";
const InstanceID kReservedInstanceIDs = 10000;

PersistentManager* s_PersistentManager = nullptr;

// Order of the path remap table; inserts and searches must both use it.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return CompareIgnoreCase(a.c_str(), b.c_str()) < 0;
}

}

// Needs a living manager; GetPersistentManagerPtr returns null when there is none.
PersistentManager& GetPersistentManager()
{
    return *s_PersistentManager;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

bool PersistentManager::IndexMap::Find(int key, int& value) const
{
    // The pairs are sorted by key, and the search stops at the first key not below the wanted one.
    // Looking for 3 among 1 and 4 stops at 4, hence the equality test.
    auto found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key, [](const std::pair<int, int>& pair, int k) { return pair.first < k; });
    if (found == m_Pairs.end() || found->first != key)
        return false;
    value = found->second;
    return true;
}

void PersistentManager::IndexMap::Insert(int key, int value)
{
    // Inserting at the found position keeps the order that Find relies on; an existing key gets
    // the new value instead of a second pair.
    auto found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key, [](const std::pair<int, int>& pair, int k) { return pair.first < k; });
    if (found != m_Pairs.end() && found->first == key)
        found->second = value;
    else
        m_Pairs.insert(found, std::make_pair(key, value));
}

PersistentManager::PersistentManager(int maxCachedBlocks)
    : m_MaxCachedBlocks(maxCachedBlocks), m_AllowIntegration(false), m_IntegrationCount(0),
      m_IntegrationPool(false, "Remapper pool", int(sizeof(ThreadedEntry)), 16384)
{
    // Neither is ever an entry's ID: 0 is no object, and IDs are even.
    m_QueuedIndex.set_empty_key(kInstanceIDNone);
    m_QueuedIndex.set_deleted_key(-1);
    // The index never shrinks: integration erases entries while the loading thread
    // still adds the level's others, and each shrink and regrowth would rebuild the
    // whole table sized for the level.
    m_QueuedIndex.min_load_factor(0.0F);
    // Set before the converters are installed, because they reach the manager through this
    // pointer.
    s_PersistentManager = this;
    SetPersistentObjectSource(this);
    SetFileReferenceConversion(&ConvertInstanceIDToFileReference, &ConvertFileReferenceToInstanceID);
    RegisterPersistentTypeNameConversions();
}

PersistentManager::~PersistentManager()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = 0; i < m_Streams.size(); ++i)
            CloseStreamFile(int(i));
        // Loaded objects that were never integrated belong to nobody else.
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        // Each round must remove its entry, or FirstEntry would never run out. The object goes
        // first, while the entry still points to it.
        while (ThreadedEntry* entry = FirstEntry())
        {
            DestroyAndFreeObject(entry->object);
            RemoveEntry(entry);
        }
        SetFileReferenceConversion(nullptr, nullptr);
        SetPersistentObjectSource(nullptr);
        s_PersistentManager = nullptr;
    }
}

void PersistentManager::AddStreamSlot()
{
    m_Streams.emplace_back();
}

// A static function fits the plain function pointer of the conversion hook; it passes the call on
// to the current manager.
FileReference PersistentManager::ConvertInstanceIDToFileReference(int32_t instanceID)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->InstanceIDToFileReference(instanceID) : FileReference{0, 0};
}

int32_t PersistentManager::ConvertFileReferenceToInstanceID(FileReference reference)
{
    return s_PersistentManager != nullptr ? s_PersistentManager->FileReferenceToInstanceID(reference) : 0;
}

void PersistentManager::SetPathRemap(const std::string& path, const std::string& absolutePath)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path,
        [](const std::pair<std::string, std::string>& pair, const std::string& key) { return LessIgnoringCase(pair.first, key); });
    const bool mapped = found != m_PathRemap.end() && CompareIgnoreCase(found->first.c_str(), path.c_str()) == 0;
    // An empty absolute path removes the mapping, and does nothing if there is none.
    if (absolutePath.empty())
    {
        if (mapped)
            m_PathRemap.erase(found);
    }
    else if (!mapped)
        m_PathRemap.insert(found, std::make_pair(path, absolutePath));
}

std::string PersistentManager::RemapPath(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path,
        [](const std::pair<std::string, std::string>& pair, const std::string& key) { return LessIgnoringCase(pair.first, key); });
    // The search only finds where the path would stand, so the entry there must still be compared.
    // Paths without a mapping are made absolute instead.
    if (found != m_PathRemap.end() && CompareIgnoreCase(found->first.c_str(), path.c_str()) == 0)
        return found->second;
    return MakeAbsolutePath(path);
}

// Opens a stream's file on first use and returns the same one until it is closed. Callers hold
// m_Mutex. The result is null for an index out of range, such as the -1 of an unknown path, and
// for a stream whose file does not exist or cannot be opened.
SerializedFile* PersistentManager::OpenStreamFile(int streamIndex)
{
    if (streamIndex < 0 || streamIndex >= int(m_Streams.size()))
        return nullptr;
    if (m_Streams[streamIndex].file != nullptr)
        return m_Streams[streamIndex].file;

    const std::string path = PathIDToPathNameInternal(streamIndex);
    if (path.empty())
        return nullptr;
    const std::string remapped = RemapPath(path);
    if (!RegularFileExists(remapped))
        return nullptr;
    SerializedFile* file = SerializedFile::OpenFromDisk(path, remapped, m_MaxCachedBlocks);
    if (file == nullptr)
        return nullptr;
    // Must be set before the tables are built, since they are made from this file's external
    // references.
    m_Streams[streamIndex].file = file;
    BuildRemapTables(streamIndex);
    return file;
}

// A known ID fills in place even if the file then fails to open, so a null result does not mean
// the ID is unknown.
SerializedFile* PersistentManager::OpenFileOfInstanceID(InstanceID instanceID, InstanceIDRemapper::FileAndLocalID& place)
{
    return m_Remapper.InstanceIDToFileAndLocalID(instanceID, place) ? OpenStreamFile(place.streamIndex) : nullptr;
}

void PersistentManager::BuildRemapTables(int streamIndex)
{
    // Inserting paths may grow the stream table: index it afresh each time.
    const SerializedFile::ExternalReferences& externals = m_Streams[streamIndex].file->GetExternalReferences();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // Local index 0 means the file itself, so externals count from 1. If stream 5 lists
        // streams 7 and 3, localToGlobal holds 0 to 5, 1 to 7 and 2 to 3, and globalToLocal the
        // reverse. The externals reference stays valid when the stream table grows, because it
        // points into the file object.
        const int global = InsertPathName(externals[i].pathName, true);
        m_Streams[streamIndex].localToGlobal.Insert(int(i) + 1, global);
        m_Streams[streamIndex].globalToLocal.Insert(global, int(i) + 1);
    }
    // Added last, so a file that lists itself among its externals still has its own stream mapped
    // to local index 0.
    m_Streams[streamIndex].localToGlobal.Insert(0, streamIndex);
    m_Streams[streamIndex].globalToLocal.Insert(streamIndex, 0);
}

// Only the file and its tables go. The slot and its index remain, so instance IDs keep naming this
// stream and a later use can open it again.
void PersistentManager::CloseStreamFile(int streamIndex)
{
    Stream& stream = m_Streams[streamIndex];
    if (stream.file == nullptr)
        return;
    CORVID_DELETE(stream.file, kMemSerialization);
    stream.file = nullptr;
    stream.localToGlobal.Clear();
    stream.globalToLocal.Clear();
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // Passes false so that merely asking does not register the path.
    const int streamIndex = InsertPathName(path, false);
    return streamIndex != -1 && m_Streams[streamIndex].file != nullptr;
}

SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    return OpenStreamFile(InsertPathName(path, true));
}

bool PersistentManager::LoadMemoryStream(const std::string& path, uint8_t** blocks, uint32_t baseOffset, uint32_t totalLength)
{
    Mutex::AutoLock lock(m_Mutex);
    const int streamIndex = InsertPathName(path, true);
    if (streamIndex == -1)
        return false;
    // A file already open under this path is replaced; closing it also empties the index tables
    // before they are rebuilt.
    CloseStreamFile(streamIndex);
    SerializedFile* file = SerializedFile::OpenFromMemory(path, blocks, totalLength, baseOffset);
    if (file == nullptr)
        return false;
    m_Streams[streamIndex].file = file;
    BuildRemapTables(streamIndex);
    // Taken while m_Mutex is held, in the same order as in CloseStream; the opposite order
    // elsewhere could deadlock. HasMemoryStream takes this mutex alone, so it need not wait for a
    // load that holds m_Mutex.
    Mutex::AutoLock memoryLock(m_MemoryStreamMutex);
    m_MemoryStreams.insert(path);
    return true;
}

bool PersistentManager::HasMemoryStream(const std::string& path)
{
    Mutex::AutoLock lock(m_MemoryStreamMutex);
    return m_MemoryStreams.count(path) != 0;
}

void PersistentManager::CloseStream(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int streamIndex = InsertPathName(path, false);
    if (streamIndex == -1 || m_Streams[streamIndex].file == nullptr)
        return;
    CloseStreamFile(streamIndex);
    Mutex::AutoLock memoryLock(m_MemoryStreamMutex);
    m_MemoryStreams.erase(path);
}

void PersistentManager::UnloadNonMemoryStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        if (m_Streams[i].file == nullptr)
            continue;
        // Disk files can be opened again by path when next needed. The blocks of a memory stream
        // come from the caller of LoadMemoryStream, so those streams are kept.
        if (m_Streams[i].file->IsFromMemory())
            ++kept;
        else
        {
            CloseStreamFile(int(i));
            ++closed;
        }
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n", closed, kept, 0);
}

InstanceID PersistentManager::PathAndFileIDToInstanceID(const std::string& path, int32_t localID)
{
    Mutex::AutoLock lock(m_Mutex);
    // If the path gets no stream, the index is -1 and the remapper answers 0.
    return FileAndLocalIDToInstanceID(InsertPathName(path, true), localID);
}

InstanceID PersistentManager::FileAndLocalIDToInstanceID(int streamIndex, int32_t localID)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper.FileAndLocalIDToInstanceID(streamIndex, localID);
}

bool PersistentManager::InstanceIDToFileAndLocalID(InstanceID instanceID, int& streamIndex, int32_t& localID)
{
    Mutex::AutoLock lock(m_Mutex);
    InstanceIDRemapper::FileAndLocalID place;
    // On failure the two outputs are left unchanged.
    if (!m_Remapper.InstanceIDToFileAndLocalID(instanceID, place))
        return false;
    streamIndex = place.streamIndex;
    localID = place.localID;
    return true;
}

void PersistentManager::RemoveInstanceID(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Remapper.RemoveInstanceID(instanceID);
}

InstanceID PersistentManager::GetHighestInstanceID()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper.GetHighestInstanceID();
}

// Only called while an object is read, and every read holds the main mutex throughout.
InstanceID PersistentManager::FileReferenceToInstanceID(FileReference reference)
{
    if (reference.pathID == 0 || m_ActiveStreams.empty())
        return kInstanceIDNone;
    const int active = m_ActiveStreams.back();
    int streamIndex = active;
    // File ID 0 means the active stream and needs no lookup; an index missing from the table gives
    // no object. With stream 5 active and its local index 2 standing for stream 3, the reference
    // {2, 40} becomes the ID of local ID 40 in stream 3.
    if (reference.fileID != 0 && !m_Streams[active].localToGlobal.Find(reference.fileID, streamIndex))
        return kInstanceIDNone;
    return m_Remapper.FileAndLocalIDToInstanceID(streamIndex, reference.pathID);
}

FileReference PersistentManager::InstanceIDToFileReference(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    InstanceIDRemapper::FileAndLocalID place;
    if (instanceID == kInstanceIDNone || m_ActiveStreams.empty() || !m_Remapper.InstanceIDToFileAndLocalID(instanceID, place))
        return FileReference{0, 0};
    Stream& active = m_Streams[m_ActiveStreams.back()];
    int fileIndex;
    // A target in a file not yet referenced is added to the active file's externals. Since these
    // count from 1, the new size is the new index: after two externals the next is 3. Both tables
    // learn of it, so later references to that stream reuse the index.
    if (!active.globalToLocal.Find(place.streamIndex, fileIndex))
    {
        if (active.file == nullptr)
            return FileReference{0, 0};
        active.file->AddExternalReference(PathIDToFileIdentifierInternal(place.streamIndex));
        fileIndex = int(active.file->GetExternalReferences().size());
        active.globalToLocal.Insert(place.streamIndex, fileIndex);
        active.localToGlobal.Insert(fileIndex, place.streamIndex);
    }
    return FileReference{fileIndex, place.localID};
}

void PersistentManager::ReserveInstanceIDRanges()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Only raises the counter, so IDs already handed out above 10000 are not repeated.
        // Starting from 0, the first new place gets 10002.
        if (m_Remapper.GetHighestInstanceID() < kReservedInstanceIDs)
            m_Remapper.SetHighestInstanceID(kReservedInstanceIDs);
    }
    // Called after the block above has released its lock on m_Mutex.
    ClampRuntimeInstanceIDCounter();
}

void PersistentManager::MakeObjectUnpersistent(InstanceID instanceID, int mode)
{
    Object* object = LookupInstanceMap(instanceID);
    // An object that is not in memory goes on, because its ID may still have a place in a file.
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    // These modes also mark the object destroyed in its file. This has to come before the ID is
    // removed, since the file is found through that mapping.
    if (mode == 1 || mode == 2)
    {
        InstanceIDRemapper::FileAndLocalID place;
        if (SerializedFile* file = OpenFileOfInstanceID(instanceID, place))
            file->MarkDestroyed(place.localID);
    }
    m_Remapper.RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

bool PersistentManager::IsObjectAvailable(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    // A queued object is already on its way, so no file has to be opened to answer for it.
    if (IsObjectQueued(instanceID))
        return true;
    InstanceIDRemapper::FileAndLocalID place;
    SerializedFile* file = OpenFileOfInstanceID(instanceID, place);
    if (file == nullptr || !file->IsAvailable(place.localID))
        return false;
    // An unknown or abstract class cannot be instantiated, so data in the file alone is not
    // enough.
    const ClassInfo* info = FindClassInfo(file->GetClassID(place.localID));
    return info != nullptr && !info->isAbstract;
}

ClassID PersistentManager::GetClassIDFromPathAndFileID(const std::string& path, int32_t localID)
{
    Mutex::AutoLock lock(m_Mutex);
    // Registers the path if it is new and may open the file just to answer.
    SerializedFile* file = OpenStreamFile(InsertPathName(path, true));
    if (file == nullptr || !file->IsAvailable(localID))
        return kClassIDNone;
    return file->GetClassID(localID);
}

Object* PersistentManager::LoadObject(InstanceID instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    // The object may already be loaded and waiting for integration; taking it avoids a second copy
    // under the same ID. If none is handed over, it is read from the file below.
    if (HasEntry(instanceID))
    {
        if (Object* queued = TakeQueuedObject(instanceID))
            return queued;
    }
    InstanceIDRemapper::FileAndLocalID place;
    SerializedFile* file = OpenFileOfInstanceID(instanceID, place);
    if (file == nullptr)
        return nullptr;

    Object* object = nullptr;
    {
        // References in the data are relative to this stream, so it must be active for the whole
        // read. The scope ends before WakeUp.
        ActiveStream active(*this, place.streamIndex);
        file->ReadObject(place.localID, instanceID, kCreationModeNormal, true, object);
    }
    // Repaired before anything reads it: stored values may be out of range or broken.
    if (object != nullptr)
    {
        object->CheckConsistency();
        object->WakeUp(kWakeUpLoadedOnMainThread);
    }
    return object;
}

bool PersistentManager::RereadObject(Object& object)
{
    Mutex::AutoLock lock(m_Mutex);
    InstanceIDRemapper::FileAndLocalID place;
    // An ID without a place in a file has nothing to read again; the object is left as it is.
    if (!m_Remapper.InstanceIDToFileAndLocalID(object.GetInstanceID(), place))
    {
        ReportLogMessage("Trying to reload asset from disk that is not stored on disk", 0, kSourceFile, __LINE__, kLogModeError, object.GetInstanceID());
        return false;
    }
    SerializedFile* file = OpenStreamFile(place.streamIndex);
    if (file == nullptr)
    {
        ReportLogMessage("Trying to reload asset but can't find object on disk", 0, kSourceFile, __LINE__, kLogModeError, object.GetInstanceID());
        return false;
    }
    // ReadObject takes the pointer by reference. Here it starts at the existing object, while
    // LoadObject starts with null.
    Object* target = &object;
    {
        ActiveStream active(*this, place.streamIndex);
        file->ReadObject(place.localID, object.GetInstanceID(), kCreationModeNormal, true, target);
    }
    // Same order as in LoadObject: the values just read are repaired before WakeUp uses them.
    object.CheckConsistency();
    object.WakeUp(kWakeUpLoadedOnMainThread);
    return true;
}
