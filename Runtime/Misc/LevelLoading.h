#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Mono/MonoIncludes.h"

class Object;
class AsyncOperation;

// Level bookkeeping: the index of the last level that replaced the scene and
// the objects marked to survive level loads. Main thread only.
void MarkDontDestroyOnLoad(Object* object);
// The engine object of a script wrapper; null when there is none.
Object* ScriptObjectToObject(MonoObject* wrapper);
// Forgets the kept objects and records the loaded level.
void ResetLevelBookkeeping(int levelIndex);
int GetLoadedLevel();
std::string GetLoadedLevelName();

// A level streamed from a web archive under "BuildPlayer-" plus the name.
bool CanStreamedLevelBeLoadedByName(const std::string& name);
// By name with index -1, else by index; logs and fails for a level that is not
// in the build settings as an existing file.
bool GetLevelPathAndAssetPath(const std::string& name, int index, std::string& levelPath, std::string& assetPath, int& levelIndex);
// The level load behind the scripts' level calls: null, with nothing queued,
// for an unknown level; else the queued operation with one reference for the caller.
AsyncOperation* LoadLevelAsync(const std::string& name, int index, bool additive, bool mustCompleteNextFrame);
// Start-up: "mainData" with its shared assets, loaded at once; then time starts over.
void PlayerLoadFirstLevel();

// The main-thread parts of a level load, while the loading thread waits.
void LoadLevelReplace(int levelIndex, const std::string& levelPath, const std::vector<InstanceID>& levelManagers);
void LoadLevelAdditive(const std::string& levelPath, const std::vector<InstanceID>& loadedObjects);
void LoadFirstLevelData(const std::string& levelPath, const std::vector<InstanceID>& levelManagers);
// Destroys the scene objects that do not survive a level load and the level managers.
void DestroyObjectsForLevelLoad();
// Every manager slot from the live managers; a missing manager is made in code.
void FindAndSetLevelManagers(const std::vector<InstanceID>& loadedManagers);
