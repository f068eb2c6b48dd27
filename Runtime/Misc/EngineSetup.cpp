/*
 * Brings the player's core up in two stages and takes it down again. The first stage registers
 * classes, messages, tags and services; the second, which runs once, sets up the job scheduler,
 * built-in textures and resources, message tables and the default shader. Tear-down destroys
 * objects first and then the services around them. Subsystems outside this code are reached
 * through the function table from GetPlayerNeighbours.
 */
#include "Runtime/Misc/EngineSetup.h"
#include <vector>
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TextureQualityTargets.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The version text the data files carry and their reader checks.
const char* const kEngineVersion = "3.5.1f2";
// Object flag that keeps an object through unloading: such objects go second.
const int kObjectFlagDontUnload = 4;

// Set at the end of the first graphics stage, which makes later calls return true at once.
bool s_EngineGraphicsInitialized = false;

bool KeptThroughUnloading(const Object& object)
{
    return (object.GetObjectFlags() & kObjectFlagDontUnload) != 0;
}

// Destroying one object can take others with it (a hierarchy, its components),
// so each object of the list is looked up again before it is destroyed.
template<class Selected, class Destroy>
void DestroyLiveObjects(ClassID classID, Selected selected, Destroy destroy)
{
    std::vector<InstanceID> instanceIDs;
    // IDs are gathered before anything is destroyed. If the list holds a parent 10 and its child
    // 12, destroying 10 takes 12 along, and the lookup of 12 then gives null and is skipped.
    FindAllDerivedObjects(classID, &instanceIDs, false);
    for (InstanceID instanceID : instanceIDs)
    {
        Object* object = LookupInstanceMap(instanceID);
        if (object != nullptr && selected(*object))
            destroy(object);
    }
}

void DestroyImmediately(Object* object)
{
    DestroyObjectImmediate(object, true);
}

// Takes the game objects that are not persistent, in two rounds: first those without the keep
// flag, then the rest. With flags 5, 5 & 4 is 4, so that object waits for the second round.
void DestroySceneGameObjects()
{
    DestroyLiveObjects(kClassIDGameObject, [](Object& o) { return !o.IsPersistent() && !KeptThroughUnloading(o); }, DestroyImmediately);
    DestroyLiveObjects(kClassIDGameObject, [](Object& o) { return !o.IsPersistent(); }, DestroyImmediately);
}

bool IsManager(const Object& object)
{
    return IsClassDerivedFrom(object, kClassIDGameManager);
}

// Managers are held back here because the objects being destroyed may still reach them.
// Persistence no longer matters at this point.
void DestroyObjectsOtherThanManagers()
{
    DestroyLiveObjects(kClassIDObject, [](Object& o) { return !IsManager(o) && !KeptThroughUnloading(o); }, DestroyAndFreeObject);
    DestroyLiveObjects(kClassIDObject, [](Object& o) { return !IsManager(o); }, DestroyAndFreeObject);
}

// Slot 0 is left out on purpose of the loop bounds; its manager falls to the last sweep in
// DestroyAllObjects.
void DestroyManagersFromTheLastSlot()
{
    for (int index = kManagerCount - 1; index >= 1; --index)
    {
        Object* manager = GetManagerByIndex(index);
        if (manager == nullptr)
            continue;
        // Asked for again in every round, as the persistent manager may itself be gone. The tie to
        // it has to be cut while the object still exists.
        if (PersistentManager* persistentManager = GetPersistentManagerPtr())
            persistentManager->MakeObjectUnpersistent(manager->GetInstanceID(), 1);
        DestroyAndFreeObject(manager);
        // Empties the slot so that GetManagerByIndex no longer hands out the freed object.
        SetManagerByIndex(index, nullptr);
    }
}
}

bool InitializeEngine()
{
    CreateThreadTempAllocator(kMainThreadTempAllocatorSize);
    SetMainThreadHandle();
    // Native classes must be registered before the registry is initialised from them; the steps
    // below build on the registry.
    RegisterNativeClasses();
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    ResolveManagerClassIDs();
    RegisterDefaultTagsAndLayers();
    RegisterEngineFieldNameConversions();
    InstallGameObjectUtilityServices();
    // Before the global managers are preloaded: the quality settings apply their
    // stored level when they wake.
    InstallTextureQualityTargets();
    GetGraphicsResourceReloaders().reloadAllTextures = &ReloadAllTextures;
    GetGraphicsResourceReloaders().releaseAllRenderTextures = &RenderTexture::ReleaseAll;
    const PlayerNeighbours& neighbours = GetPlayerNeighbours();
    neighbours.graphics->CreateRenderBufferManager();
    CreateScreenManager();
    neighbours.gui->CreateGUIManager();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", kEngineVersion);
    // The scheduler is created before the resources and shader, and CleanupEngine destroys it
    // after all objects are gone.
    JobScheduler::Create();
    const PlayerNeighbours& neighbours = GetPlayerNeighbours();
    neighbours.shaders->CreateSharedPropertyState();
    InitializeBuiltinTextures();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    GetBuiltinResourceManager().InitializeBuiltinResources();
    neighbours.shaders->CreateDefaultShader();
    s_EngineGraphicsInitialized = true;
    return true;
}

void CleanupEngine()
{
    const PlayerNeighbours& neighbours = GetPlayerNeighbours();
    // There may be no device. If there is one, it finishes its rendering before objects are
    // destroyed.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FinishRendering();
    neighbours.gui->ClearTextMeshGenerators();
    // Runs while the default shader, render buffers, GUI manager and job scheduler still exist;
    // they are removed afterwards.
    DestroyAllObjects();
    FreeMessageIdentifierList();
    RunClassCleanupCallbacks();
    neighbours.shaders->DeleteDefaultShader();
    neighbours.graphics->DeleteRenderBufferManager();
    neighbours.gui->DeleteGUIManager();
    JobScheduler::Destroy();
    neighbours.gui->DeleteGUIClipStack();
    DestroyScreenManager();
}

void DestroyAllObjects()
{
    const PlayerNeighbours& neighbours = GetPlayerNeighbours();
    DestroySceneGameObjects();

    neighbours.renderers->DestroyPlaceholderTransform();
    // The registry stays locked until the screenshot writer has been joined near the end.
    LockObjectRegistry();
    neighbours.gui->ClearTextMeshGenerators();
    neighbours.graphics->ReleaseAllTemporaryTextures();
    neighbours.shaders->ClearGrabTextureCache();

    DestroyObjectsOtherThanManagers();
    DestroyManagersFromTheLastSlot();
    // Takes whatever the earlier rounds left, including the manager in slot 0.
    DestroyLiveObjects(kClassIDObject, [](Object&) { return true; }, DestroyAndFreeObject);
    // Shared material states go once no object is left to use them.
    neighbours.shaders->ReleaseMaterialSharedStates();

    neighbours.screenshots->JoinScreenshotWriter();
    UnlockObjectRegistry();
    // This allocator is the first thing InitializeEngine creates; the steps that follow in
    // CleanupEngine run without it.
    DestroyThreadTempAllocator();
}
