/*
 * Turns what the loading thread has read into a live scene, and keeps the index of the current
 * level and the IDs of objects that outlive a load. LoadLevelAsync resolves a name or index to
 * paths and queues a PreloadLevelOperation; LoadLevelReplace, LoadLevelAdditive and
 * LoadFirstLevelData are the main-thread steps that integrate the data. A replacing load protects
 * the kept objects, destroys the old scene, refills the manager table, wakes the new objects and
 * only then reactivates the kept ones. Across calls that may run callbacks, objects are held by
 * instance ID and looked up again.
 */
#include "Runtime/Misc/LevelLoading.h"
#include <map>
#include <set>
#include <unordered_set>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CreateGameManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/LevelLoadingServices.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/CollectReferencedInstanceIDs.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

using Corvid::GameObject;

namespace
{
const char* const kSourceFile = "Runtime/Misc/LevelLoading";
const int kNoLightmap = 254;
const int kXorshiftGeneratorCount = 5;
// The deactivation mode of kept objects while the scene is replaced.
const int kDeactivateForLevelLoad = 1;

// Stays -1 until ResetLevelBookkeeping or a replacing load sets it; an additive load leaves it as
// it is.
int s_LoadedLevel = -1;
// IDs rather than pointers, so an object destroyed after being marked is simply not found at the
// next load.
std::set<InstanceID> s_KeptObjects;

// The line logged is the one inside this helper, not the caller's, so the message text has to
// identify the problem by itself.
void LogLevelError(const std::string& message)
{
    ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeError, 0);
}

// Checks the class before the cast, so the result is null both when the object is gone and when
// the ID belongs to an object of another class. T must match classID, as nothing here compares the
// two.
template<class T>
T* LookupAs(InstanceID instanceID, ClassID classID)
{
    Object* object = LookupInstanceMap(instanceID);
    return object != nullptr && IsClassDerivedFrom(*object, classID) ? static_cast<T*>(object) : nullptr;
}

// The same checked cast for a slot of the manager table; callers treat null as a manager that is
// not there and skip their step.
template<class T>
T* ManagerAs(int index, ClassID classID)
{
    Object* manager = GetManagerPtrByIndex(index);
    return manager != nullptr && IsClassDerivedFrom(*manager, classID) ? static_cast<T*>(manager) : nullptr;
}

// Goes by the table slots only, so a manager just read for the next level but not yet put in the
// table is left alone. Global managers share the table and are kept by the class test.
void DestroyLevelManagers()
{
    for (int index = 0; index < kManagerCount; ++index)
    {
        Object* manager = GetManagerPtrByIndex(index);
        if (manager != nullptr && IsClassDerivedFrom(*manager, kClassIDLevelGameManager))
            DestroyObjectImmediate(manager, true);
    }
}

// Collects what the loading thread read, closes the level's file and wakes it all.
void LoadLevelFile(const std::string& levelPath)
{
    PersistentManager& persistentManager = GetPersistentManager();
    AwakeFromLoadQueue queue;
    persistentManager.CollectLoadedObjects(queue);
    // A level served from a memory stream keeps that stream; only one read from a file is closed.
    if (!persistentManager.HasMemoryStream(levelPath))
        persistentManager.CloseStream(levelPath);
    persistentManager.AwakeLoadedObjects(queue);
}

// The managers that look at the new scene: physics, the level-load calls, quality.
void WakeManagersAfterLoad()
{
    if (GameManager* physics = GetGameManagerByIndex(kManagerPhysicsManager))
        physics->WakeUp(kWakeUpInactiveGameObject);
    if (DelayedCallManager* delayedCalls = ManagerAs<DelayedCallManager>(kManagerDelayedCallManager, kClassIDDelayedCallManager))
        delayedCalls->Update(DelayedCallManager::kAfterLoadingCompleted);
    if (QualitySettings* quality = ManagerAs<QualitySettings>(kManagerQualitySettings, kClassIDQualitySettings))
        quality->ApplySettings();
}

// The managers are set before the level is woken, so objects that look up a manager while waking
// find the one of the new level. The cleanup of assets and device state follows, then the particle
// and renderer updates, and the managers that look at the finished scene come last.
void CompleteLevelLoad(const std::string& levelPath, const std::vector<InstanceID>& levelManagers)
{
    FindAndSetLevelManagers(levelManagers);
    LoadLevelFile(levelPath);

    // Runs with the old scene destroyed and the new one integrated, so assets that both levels use
    // are still referenced at this point.
    GarbageCollectSharedAssets(true);
    const LevelLoadingServices& services = GetLevelLoadingServices();
    CallLevelLoadingService(services.clearTextMeshGenerators);
    CallLevelLoadingService(services.releaseRenderTextures);
    CallLevelLoadingService(services.invalidateDeviceState);
    const ScriptComponentHooks* scriptHooks = GetScriptComponentHooks();
    if (scriptHooks != nullptr && scriptHooks->CollectGarbage != nullptr)
        scriptHooks->CollectGarbage();

    // The new scene is consistent before its first frame.
    CallLevelLoadingService(services.updateParticleSystems);
    CallLevelLoadingService(services.updateParticleEmitters);
    CallLevelLoadingService(services.updatePendingRenderers);
    WakeManagersAfterLoad();
}

// The object must be a script component, because it is cast to Component without a check;
// ShiftLightmapIndices tests the class first. With a hook not installed, or a component without a
// script or class, the answer is false.
bool IsTerrainScriptComponent(Object& object)
{
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks == nullptr || hooks->GetScript == nullptr || hooks->GetScriptClass == nullptr || hooks->GetClassName == nullptr)
        return false;
    Object* script = hooks->GetScript(static_cast<Corvid::Component&>(object));
    ScriptingClass* klass = script != nullptr ? hooks->GetScriptClass(*script) : nullptr;
    return klass != nullptr && hooks->GetClassName(klass) == "Terrain";
}

// Lightmap indices of an added level count from after the scene's own lightmaps.
void ShiftLightmapIndices(const std::vector<InstanceID>& loadedObjects, int shift)
{
    const LevelLoadingServices& services = GetLevelLoadingServices();
    for (InstanceID instanceID : loadedObjects)
    {
        Object* object = LookupInstanceMap(instanceID);
        if (object == nullptr)
            continue;
        if (IsClassDerivedFrom(*object, kClassIDRenderer) && services.getLightmapIndex != nullptr && services.setLightmapIndex != nullptr)
        {
            const int lightmapIndex = services.getLightmapIndex(*object);
            // Values from 254 up do not name a lightmap and must stay as they are. With 3
            // lightmaps in the scene, index 0 becomes 3 and index 2 becomes 5, while 254 remains
            // 254.
            if (lightmapIndex < kNoLightmap)
                services.setLightmapIndex(*object, lightmapIndex + shift);
        }
        else if (IsClassDerivedFrom(*object, kClassIDMonoBehaviour) && IsTerrainScriptComponent(*object))
        {
            // Terrains get the shift itself, not a finished index, and have to add it on their own
            // side.
            MessageData data = MessageData::Int(shift);
            SendMessageToObject(*object, kSetLightmapIndex, data);
        }
    }
}
}

void MarkDontDestroyOnLoad(Object* object)
{
    if (object != nullptr)
        s_KeptObjects.insert(object->GetInstanceID());
}

Object* ScriptObjectToObject(MonoObject* wrapper)
{
    return ScriptingWrapperToObject(wrapper, kClassIDObject);
}

void ResetLevelBookkeeping(int levelIndex)
{
    s_KeptObjects.clear();
    s_LoadedLevel = levelIndex;
}

int GetLoadedLevel()
{
    return s_LoadedLevel;
}

std::string GetLoadedLevelName()
{
    BuildSettings* buildSettings = ManagerAs<BuildSettings>(kManagerBuildSettings, kClassIDBuildSettings);
    return buildSettings != nullptr ? buildSettings->GetLevelName(s_LoadedLevel) : std::string();
}

bool CanStreamedLevelBeLoadedByName(const std::string& name)
{
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    return persistentManager != nullptr && persistentManager->HasMemoryStream("BuildPlayer-" + name);
}

// A streamed level wins over one from the build settings, but only in a lookup by name. It has no
// build index, so levelIndex stays -1 for it. On failure both paths are empty and levelIndex is
// -1.
bool GetLevelPathAndAssetPath(const std::string& name, int index, std::string& levelPath, std::string& assetPath, int& levelIndex)
{
    levelPath.clear();
    assetPath.clear();
    levelIndex = -1;
    BuildSettings* buildSettings = ManagerAs<BuildSettings>(kManagerBuildSettings, kClassIDBuildSettings);
    if (index == -1)
    {
        if (CanStreamedLevelBeLoadedByName(name))
        {
            levelPath = "BuildPlayer-" + name;
            assetPath = "BuildPlayer-" + name + ".sharedAssets";
            return true;
        }
        // An unknown name, or missing build settings, is expected to end in the error below
        // through an empty path or a file that does not exist.
        index = buildSettings != nullptr ? buildSettings->GetLevelIndexByName(name) : -1;
    }

    const std::string path = buildSettings != nullptr ? buildSettings->GetLevelFileName(index) : std::string();
    if (!path.empty() && RegularFileExists(path))
    {
        levelPath = path;
        levelIndex = index;
        // The asset file is numbered by build index and not by level name: index 3 gives
        // "sharedassets3.assets".
        assetPath = FormatString("sharedassets%d.assets", index);
        return true;
    }
    LogLevelError(FormatString("Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\nTo add a level to the build settings use the menu File->Build Settings...", name.c_str(), index));
    return false;
}

AsyncOperation* LoadLevelAsync(const std::string& name, int index, bool additive, bool mustCompleteNextFrame)
{
    std::string levelPath;
    std::string assetPath;
    int levelIndex;
    if (!GetLevelPathAndAssetPath(name, index, levelPath, assetPath, levelIndex))
        return nullptr;
    const PreloadLevelOperation::LoadingMode mode = additive ? PreloadLevelOperation::kLoadAdditiveLevel : PreloadLevelOperation::kLoadLevel;
    return PreloadLevelOperation::LoadLevel(levelPath, assetPath, levelIndex, mode, mustCompleteNextFrame);
}

// Bookkeeping and manager table are made ready before the operation is queued, and the wait makes
// the load complete before this returns. The clock is reset last, so the time spent loading does
// not count as game time.
void PlayerLoadFirstLevel()
{
    ResetLevelBookkeeping(0);
    // With an empty list this only fills the table from live managers and creates the missing
    // ones; LoadFirstLevelData later replaces the level managers among them.
    FindAndSetLevelManagers(std::vector<InstanceID>());
    PreloadLevelOperation* operation = PreloadLevelOperation::LoadLevel("mainData", "sharedassets0.assets", 0, PreloadLevelOperation::kLoadMainData, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Gives up the reference that LoadLevel returned to the caller; it is held until here so that
    // the operation outlives the wait.
    operation->Release();
    if (TimeManager* timeManager = ManagerAs<TimeManager>(kManagerTimeManager, kClassIDTimeManager))
        timeManager->ResetTime();
}

// The order matters throughout: the kept objects are flagged before the old scene is destroyed,
// the flags are cleared once that is done, and the kept objects become active again only when the
// new level is awake. The level-loaded message therefore reaches old survivors and new objects
// alike.
void LoadLevelReplace(int levelIndex, const std::string& levelPath, const std::vector<InstanceID>& levelManagers)
{
    const LevelLoadingServices& services = GetLevelLoadingServices();
    CallLevelLoadingService(services.hideKeyboard);

    // Grows from the marked objects to what they reference, so that a survivor does not lose the
    // objects it depends on.
    std::set<InstanceID> kept;
    for (InstanceID instanceID : s_KeptObjects)
    {
        if (Object* object = LookupInstanceMap(instanceID))
            CollectReferencedInstanceIDs(*object, kept);
    }

    // Remembered by instance ID: a destroy callback of the old scene may destroy a kept object.
    std::vector<InstanceID> flagged;
    std::vector<InstanceID> deactivated;
    for (InstanceID instanceID : kept)
    {
        Object* object = LookupInstanceMap(instanceID);
        if (object == nullptr)
            continue;
        // Only objects that lacked the flag are remembered; one that carried it before the load
        // must still carry it afterwards.
        if ((object->GetObjectFlags() & kObjectFlagDontUnload) == 0)
        {
            object->SetObjectFlags(object->GetObjectFlags() | kObjectFlagDontUnload);
            flagged.push_back(instanceID);
        }
        // Objects that were already inactive are not listed, so the load does not switch them on
        // at the end.
        if (GameObject* gameObject = LookupAs<GameObject>(instanceID, kClassIDGameObject); gameObject != nullptr && gameObject->IsActive())
        {
            gameObject->MakeInactive(kDeactivateForLevelLoad);
            deactivated.push_back(instanceID);
        }
    }

    CallLevelLoadingService(services.pauseVideoTextures);
    DestroyObjectsForLevelLoad();
    for (InstanceID instanceID : flagged)
    {
        if (Object* object = LookupInstanceMap(instanceID))
            object->SetObjectFlags(object->GetObjectFlags() & ~kObjectFlagDontUnload);
    }

    // Set between the two halves of the load: destroy callbacks of the old scene still read the
    // previous index from GetLoadedLevel, while objects waking in the new one read their own.
    s_LoadedLevel = levelIndex;
    CompleteLevelLoad(levelPath, levelManagers);
    for (InstanceID instanceID : deactivated)
    {
        GameObject* gameObject = LookupAs<GameObject>(instanceID, kClassIDGameObject);
        // A callback during the load may have activated the object already, or destroyed it, in
        // which case the lookup gives null.
        if (gameObject != nullptr && !gameObject->IsActive())
            gameObject->MakeActive();
    }

    MessageData data = MessageData::Int(levelIndex);
    SendMessageToAllGameObjects(kOnLevelWasLoaded, data);
    if (services.seedXorshiftRandom != nullptr)
    {
        // Generators 0 to 4 get the seeds 1 to 5, the same after every replacing load.
        for (int generator = 0; generator < kXorshiftGeneratorCount; ++generator)
            services.seedXorshiftRandom(generator, uint32_t(generator + 1));
    }
    if (TimeManager* timeManager = ManagerAs<TimeManager>(kManagerTimeManager, kClassIDTimeManager))
        timeManager->ResetTimeSinceLevelLoad();
}

// Works in two passes over game objects that are neither persistent nor flagged to stay. First the
// roots are destroyed with their hierarchies, then whatever is left of the list. For a parent P
// with child C, both are listed as doomed but only P as a root; C goes along with it. The level
// managers are destroyed after the game objects, and physics then gets an empty simulation scene.
void DestroyObjectsForLevelLoad()
{
    CallLevelLoadingService(GetLevelLoadingServices().flushCuller);

    std::vector<Object*> gameObjects;
    FindAllDerivedObjectPointers(kClassIDGameObject, &gameObjects, false);
    std::unordered_set<InstanceID> doomed;
    std::vector<InstanceID> roots;
    for (Object* object : gameObjects)
    {
        if (object->IsPersistent() || (object->GetObjectFlags() & kObjectFlagDontUnload) != 0)
            continue;
        doomed.insert(object->GetInstanceID());
        // A hierarchy goes with its root: children are not looked up once gone.
        Transform* transform = static_cast<GameObject*>(object)->QueryComponent<Transform>();
        if (transform == nullptr || transform->GetParent() == nullptr)
            roots.push_back(object->GetInstanceID());
    }
    // A destroy callback may take other listed objects with it: look each root up again.
    for (InstanceID instanceID : roots)
    {
        if (GameObject* gameObject = LookupAs<GameObject>(instanceID, kClassIDGameObject))
            DestroyObjectImmediate(gameObject, true);
    }
    // Whatever listed object survived, from the live objects rather than one lookup each.
    std::vector<InstanceID> survivors;
    // The pointers from the first search may be dangling after the destruction above, so the list
    // is rebuilt before anything in it is read. A child whose parent is kept is not a root and is
    // caught here.
    gameObjects.clear();
    if (!doomed.empty())
        FindAllDerivedObjectPointers(kClassIDGameObject, &gameObjects, false);
    for (Object* object : gameObjects)
    {
        if (doomed.count(object->GetInstanceID()) != 0)
            survivors.push_back(object->GetInstanceID());
    }
    // Destroying one survivor may take another with it, hence IDs and a fresh lookup again.
    for (InstanceID instanceID : survivors)
    {
        if (Object* object = LookupInstanceMap(instanceID))
            DestroyObjectImmediate(object, true);
    }

    DestroyLevelManagers();
    if (GameManager* physics = GetGameManagerByIndex(kManagerPhysicsManager))
        physics->RecreateSimulationScene();
}

// Adds the level to the running scene. If it brought lightmap settings of its own, its lightmaps
// are appended to those of the scene and its renderers are renumbered to match; the loaded
// settings object is then destroyed, since the scene keeps just one.
void LoadLevelAdditive(const std::string& levelPath, const std::vector<InstanceID>& loadedObjects)
{
    LoadLevelFile(levelPath);
    Object* loaded = nullptr;
    for (InstanceID instanceID : loadedObjects)
    {
        if ((loaded = LookupAs<Object>(instanceID, kClassIDLightmapSettings)) != nullptr)
            break;
    }
    if (loaded == nullptr)
        return;

    const LevelLoadingServices& services = GetLevelLoadingServices();
    Object* scene = GetManagerPtrByIndex(kManagerLightmapSettings);
    if (services.getLightmapCount != nullptr && scene != nullptr && scene != loaded && services.getLightmapCount(*loaded) > 0)
    {
        // Must be read before the append, which makes the list longer: the old count is the
        // position where the first added lightmap lands.
        const int sceneLightmaps = services.getLightmapCount(*scene);
        if (sceneLightmaps > 0)
            ShiftLightmapIndices(loadedObjects, sceneLightmaps);
        if (services.appendLightmaps != nullptr)
            services.appendLightmaps(*scene, *loaded);
    }
    DestroyObjectImmediate(loaded, true);
}

void LoadFirstLevelData(const std::string& levelPath, const std::vector<InstanceID>& levelManagers)
{
    // The level managers made while the table was first filled have to go before the loaded ones
    // are set, or both would be found and reported as doubled.
    DestroyLevelManagers();
    FindAndSetLevelManagers(levelManagers);
    PersistentManager& persistentManager = GetPersistentManager();
    persistentManager.IntegrateLoadedObjects();
    if (!persistentManager.HasMemoryStream(levelPath))
        persistentManager.CloseStream(levelPath);
    WakeManagersAfterLoad();
}

// The list only serves to check that each manager was really loaded; the table itself is filled
// from all live managers. These are grouped by exact class, and a slot whose class has none gets
// one made in code.
void FindAndSetLevelManagers(const std::vector<InstanceID>& loadedManagers)
{
    for (InstanceID instanceID : loadedManagers)
    {
        Object* manager = ResolveObjectReference(instanceID);
        if (manager == nullptr || !IsClassDerivedFrom(*manager, kClassIDGameManager))
            LogLevelError("manager == NULL");
    }

    std::vector<Object*> live;
    FindAllDerivedObjectPointers(kClassIDGameManager, &live, true);
    std::map<ClassID, std::vector<Object*>> byClass;
    for (Object* manager : live)
        byClass[manager->GetClassID()].push_back(manager);

    const ManagerTable& table = GetManagerTable();
    for (int index = 0; index < kManagerCount; ++index)
    {
        const ClassID classID = table.managerClassIDs[index];
        // A slot without a class is left untouched.
        if (classID == kClassIDNone)
            continue;
        const std::vector<Object*>& found = byClass[classID];
        if (found.size() > 1)
            LogLevelError("Multiple managers are loaded of type: " + ClassIDToClassName(classID));
        // With two managers of one class the error is logged and the first one found takes the
        // slot; the other is not destroyed here.
        SetManagerByIndex(index, found.empty() ? CreateGameManager(classID) : found.front());
    }
}
