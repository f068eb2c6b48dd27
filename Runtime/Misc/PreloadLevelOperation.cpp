/*
 * Loads one level in two halves. Perform, on the loading thread, collects the shared assets and
 * the level's objects, reads them, and leaves the resulting instance IDs in m_LoadedObjects and
 * m_LevelManagers. IntegrateMainThread then hands those lists to the level-loading call that fits
 * the mode, while the loading thread waits. With an empty level path there is no second half, and
 * Perform finishes the operation itself.
 */
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/LevelLoadingServices.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// Reading fills progress up to 0.9; the rest is left for the main-thread half, which sets 1.0.
const float kProgressBeforeMainThread = 0.9F;

// The main thread may be waiting for the operation: what was read is for it to integrate.
void WakeIntegratingThread()
{
    GetPreloadManager().WakeMainThread();
}
}

PreloadLevelOperation::PreloadLevelOperation(const std::string& levelPath, const std::string& assetPath, int levelIndex, LoadingMode mode, bool mustCompleteNextFrame)
    : m_LevelPath(levelPath)
    , m_AssetPath(assetPath)
    , m_LevelIndex(levelIndex)
    , m_Mode(mode)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

PreloadLevelOperation* PreloadLevelOperation::LoadLevel(const std::string& levelPath, const std::string& assetPath, int levelIndex, LoadingMode mode, bool mustCompleteNextFrame)
{
    PreloadLevelOperation* operation = new PreloadLevelOperation(levelPath, assetPath, levelIndex, mode, mustCompleteNextFrame);
    // The queue retains the operation for itself, so the caller's reference stays valid after the
    // manager has released its own.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void PreloadLevelOperation::ReadPreloadList()
{
    if (m_AssetPath.empty())
        return;
    // In memory when an earlier level read it, else read here.
    Object* first = FindObjectByInstanceID(GetPersistentManager().PathAndFileIDToInstanceID(m_AssetPath, 1));
    // A first object that is missing or of another class leaves the list empty, and the load goes
    // on without it.
    if (first == nullptr || !IsClassDerivedFrom(*first, kClassIDPreloadData))
        return;
    for (const PPtr<Object>& asset : static_cast<PreloadData*>(first)->m_Assets)
        m_PreloadAssets.push_back(asset.GetInstanceID());
}

void PreloadLevelOperation::ChooseLevelObjects(std::vector<int32_t>& localIDs, std::vector<size_t>& managerPositions)
{
    PersistentManager& persistentManager = GetPersistentManager();
    // The lock is held for as long as the file pointer is used. A file that cannot be had leaves
    // both output lists empty.
    persistentManager.Lock();
    if (SerializedFile* file = persistentManager.GetSerializedFile(m_LevelPath))
    {
        std::vector<int32_t> listed;
        std::vector<ClassID> classIDs;
        file->ListObjects(listed, &classIDs);
        localIDs.reserve(listed.size());
        for (size_t i = 0; i < listed.size(); ++i)
        {
            const int32_t localID = listed[i];
            const ClassID classID = classIDs[i];
            if (IsClassIDDerivedFrom(classID, kClassIDGlobalGameManager))
                continue;
            if (IsClassIDDerivedFrom(classID, kClassIDLevelGameManager))
            {
                // An added level brings only its lightmaps; the scene keeps its other managers.
                if (m_Mode == kLoadAdditiveLevel && classID != kClassIDLightmapSettings)
                    continue;
                // The position is taken before the push, so it is the index the manager's ID is
                // about to get. If a file lists a global manager 1, a level manager 2 and a plain
                // object 3, a replacing load gives localIDs {2, 3} and managerPositions {0}.
                managerPositions.push_back(localIDs.size());
            }
            localIDs.push_back(localID);
        }
    }
    persistentManager.Unlock();
}

void PreloadLevelOperation::Perform()
{
    PersistentManager& persistentManager = GetPersistentManager();
    ReadPreloadList();

    std::vector<int32_t> localIDs;
    std::vector<size_t> managerPositions;
    if (!m_LevelPath.empty())
        ChooseLevelObjects(localIDs, managerPositions);

    LoadProgress progress;
    progress.output = &m_Progress;
    progress.scale = kProgressBeforeMainThread;
    // One total spans both reads: 30 level objects and 10 preload assets make 40. This is why the
    // level's objects are chosen before anything is loaded.
    progress.total = float(localIDs.size() + m_PreloadAssets.size());
    persistentManager.LoadObjectsThreaded(m_PreloadAssets.data(), int(m_PreloadAssets.size()), &progress);

    if (m_LevelPath.empty())
    {
        // The main thread may be asleep in WaitForAllAsyncOperationsToComplete; the callback wakes
        // it to integrate what was read.
        persistentManager.WaitForIntegration(&WakeIntegratingThread);
        SetProgress(1.0F);
        // HasIntegrateMainThread is false for an empty level path, so no handoff follows and
        // completion has to be marked here.
        m_Done = true;
        return;
    }

    // The shared assets whole and integrated first, so the level's references find them.
    if (!m_AssetPath.empty())
        persistentManager.LoadFileCompletelyThreaded(m_AssetPath, nullptr, nullptr, -1, false, &progress);
    persistentManager.WaitForIntegration(&WakeIntegratingThread);
    // Sized up front because the loader writes through the raw pointer. Slot i belongs to
    // localIDs[i], which is what makes the saved manager positions valid below.
    m_LoadedObjects.assign(localIDs.size(), kInstanceIDNone);
    persistentManager.LoadFileCompletelyThreaded(m_LevelPath, localIDs.data(), m_LoadedObjects.data(), int(localIDs.size()), true, &progress);
    for (size_t position : managerPositions)
        m_LevelManagers.push_back(m_LoadedObjects[position]);
    // Not done yet: m_Done stays false until the main thread has put the level in place.
    SetProgress(kProgressBeforeMainThread);
}

void PreloadLevelOperation::IntegrateMainThread()
{
    // Textures still waiting for upload go first, ahead of the change to the scene.
    UploadQueuedTextures();
    if (m_LevelPath.empty())
        GetPersistentManager().IntegrateLoadedObjects();
    else if (m_Mode == kLoadLevel)
        LoadLevelReplace(m_LevelIndex, m_LevelPath, m_LevelManagers);
    else if (m_Mode == kLoadAdditiveLevel)
        LoadLevelAdditive(m_LevelPath, m_LoadedObjects);
    else
        LoadFirstLevelData(m_LevelPath, m_LevelManagers);
    SetProgress(1.0F);
    // Set last, so whoever sees the operation done also finds the level loaded and the progress at
    // 1.0.
    m_Done = true;
}
