/*
 * Stores the engine's singletons in a fixed table addressed by slot number. The index functions
 * test the slot range, while GetManagerTable hands out the table itself for direct access. Class
 * names are turned into class IDs by ResolveManagerClassIDs, which needs the class registry built.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"

namespace
{
// Zero-initialised before any static initialiser runs.
ManagerTable s_ManagerTable;

// The order must follow ManagerIndex: entry 18, "Scene", belongs to kManagerScene.
const char* const kManagerClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper",
    "MonoManager", "RenderManager", "TimeManager", "AnimationManager", "DelayedCallManager",
    "PhysicsManager", "BuildSettings", "NotificationManager", "QualitySettings", "ResourceManager",
    "NetworkManager", "MasterServerInterface", "NavMeshLayers", "Scene", "RenderSettings",
    "HaloManager", "LightmapSettings", "NavMeshSettings"
};

bool IsManagerIndex(int index)
{
    return index >= 0 && index < kManagerCount;
}
}

Object* GetManagerByIndex(int index)
{
    return IsManagerIndex(index) ? s_ManagerTable.managers[index] : nullptr;
}

Object* GetManagerPtrByIndex(int index)
{
    return GetManagerByIndex(index);
}

GameManager* GetGameManagerByIndex(int index)
{
    // A data file could have put another class at a manager's place.
    Object* manager = GetManagerByIndex(index);
    // The cast is only valid after the class test; a null slot and a foreign class both give null.
    return manager != nullptr && IsClassDerivedFrom(*manager, kClassIDGameManager) ? static_cast<GameManager*>(manager) : nullptr;
}

void SetManagerByIndex(int index, Object* manager)
{
    if (IsManagerIndex(index))
        s_ManagerTable.managers[index] = manager;
}

ManagerTable& GetManagerTable()
{
    return s_ManagerTable;
}

const char* GetManagerClassName(int index)
{
    return IsManagerIndex(index) ? kManagerClassNames[index] : "";
}

void ResolveManagerClassIDs()
{
    for (int i = 0; i < kManagerCount; ++i)
        s_ManagerTable.managerClassIDs[i] = kClassIDNone;
    for (int i = 0; i < kManagerCount; ++i)
        s_ManagerTable.managerClassIDs[i] = ClassNameToClassID(kManagerClassNames[i]);
}

// Has no early exit, because the same object may have been entered in more than one slot.
void ClearManagerSlotsPointingTo(const Object* manager)
{
    for (int i = 0; i < kManagerCount; ++i)
        if (s_ManagerTable.managers[i] == manager)
            s_ManagerTable.managers[i] = nullptr;
}
