#pragma once
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

class Ray;

// Base of the engine's singletons. The hooks do nothing here: the physics
// manager overrides the first eight, the two network managers the last two;
// the player loop calls them through the manager table.
class GameManager : public Object
{
    CORVID_DECLARE_OBJECT_CLASS(GameManager, Object, kClassIDGameManager)

    GameManager(MemoryLabel label, CreationMode mode) : Object(label, mode) {}
    // Clears every manager-table slot that points here.
    ~GameManager() override;

    virtual void UpdateCharacterControllers() {}
    virtual void ResetInterpolatedPoses() {}
    virtual void LateUpdateCloth() {}
    virtual void FixedUpdate() {}
    virtual void InterpolateRigidbodies() {}
    virtual void RecreateSimulationScene() {}
    virtual bool Raycast(const Ray& ray, float distance, int layerMask) { return false; }
    virtual void SimulateZeroTime(float time) {}
    virtual void ResetNetworkState() {}
    virtual void NetworkUpdate() {}
};

// Managers that live for the whole run, stored in "mainData".
class GlobalGameManager : public GameManager
{
    CORVID_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager, kClassIDGlobalGameManager)
    CORVID_DECLARE_TRANSFER()

    GlobalGameManager(MemoryLabel label, CreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return QueryClassName(); }
};

// Managers stored with each level and replaced when a level loads.
class LevelGameManager : public GameManager
{
    CORVID_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager, kClassIDLevelGameManager)
    CORVID_DECLARE_TRANSFER()

    LevelGameManager(MemoryLabel label, CreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return QueryClassName(); }
};

// The player never edits: every editing-or-playing test takes the playing branch.
inline bool IsPlayModeActive() { return true; }

// The manager of the slot when it is a T; null for an empty slot or another class.
template<class T>
T* GetManagerOfClass(int index)
{
    Object* manager = GetManagerByIndex(index);
    return manager != nullptr && IsClassDerivedFrom(*manager, T::kClassID) ? static_cast<T*>(manager) : nullptr;
}
