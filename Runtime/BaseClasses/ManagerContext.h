#pragma once
#include "Runtime/BaseClasses/ClassIDs.h"

class Object;
class GameManager;

// Fixed slots of the engine's singletons: 0-17 live for the whole run
// ("mainData" objects 1 to 18), 18-22 come with each level.
enum ManagerIndex
{
    kManagerPlayerSettings = 0,
    kManagerInputManager,
    kManagerTagManager,
    kManagerAudioManager,
    kManagerScriptMapper,
    kManagerMonoManager,
    kManagerRenderManager,
    kManagerTimeManager,
    kManagerAnimationManager,
    kManagerDelayedCallManager,
    kManagerPhysicsManager,
    kManagerBuildSettings,
    kManagerNotificationManager,
    kManagerQualitySettings,
    kManagerResourceManager,
    kManagerNetworkManager,
    kManagerMasterServerInterface,
    kManagerNavMeshLayers,
    kManagerScene,
    kManagerRenderSettings,
    kManagerHaloManager,
    kManagerLightmapSettings,
    kManagerNavMeshSettings,

    kManagerCount,
    kFirstLevelManager = kManagerScene,
    kGlobalManagerCount = kFirstLevelManager
};

struct ManagerTable
{
    Object* managers[kManagerCount];
    ClassID managerClassIDs[kManagerCount];
};

// Slots outside 0..22 read as empty and are never written.
Object* GetManagerByIndex(int index);
Object* GetManagerPtrByIndex(int index);
GameManager* GetGameManagerByIndex(int index);
void SetManagerByIndex(int index, Object* manager);
ManagerTable& GetManagerTable();
const char* GetManagerClassName(int index);
// Class IDs by name, after the class registry is built; -1 for an unregistered class.
void ResolveManagerClassIDs();
// Called by a manager's destructor so no stale pointer stays in the table.
void ClearManagerSlotsPointingTo(const Object* manager);
