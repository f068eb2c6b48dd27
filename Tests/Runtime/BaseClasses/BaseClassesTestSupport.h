#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Support/LogCapture.h"

// Classes of the test program, at IDs the engine leaves free.
class TestAsset : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(TestAsset, NamedObject, 200)
    TestAsset(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
};

class TestThing : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(TestThing, EditorExtension, 201)
    TestThing(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}
};

class TestLevelManager : public LevelGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(TestLevelManager, LevelGameManager, 202)
    TestLevelManager(MemoryLabel label, CreationMode mode) : LevelGameManager(label, mode) {}
};

// The IDs of the first three objects the program made, before any test ran.
extern std::vector<InstanceID> g_FirstRuntimeInstanceIDs;

template<class T>
T* CreateTestObject(InstanceID instanceID = 0, CreationMode mode = kCreationModeNormal)
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, instanceID, kMemBaseObject, mode));
}
