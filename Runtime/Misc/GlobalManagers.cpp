/*
 * Fills the manager table from a data file and checks that each global manager exists exactly
 * once. PreloadGlobalManagers handles a short list of slots, while PlayerLoadGlobalManagers goes
 * through all global slots, resolving or creating each manager, and ends with
 * FindAndCheckGlobalManagers, which fills the table anew from the loaded objects. Each returns an
 * error text, empty on success.
 */
#include "Runtime/Misc/GlobalManagers.h"
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/CreateGameManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
const int kPreloadedManagers[] = {
    kManagerPlayerSettings, kManagerInputManager, kManagerBuildSettings, kManagerRenderManager, kManagerQualitySettings
};

// False for a missing object and for a slot without a class, so preloading such a slot is reported
// as an error.
bool IsOfClass(Object* object, ClassID classID)
{
    return object != nullptr && classID != kClassIDNone && IsClassDerivedFrom(*object, classID);
}

Object* ResolveStoredManager(const std::string& dataFile, int index)
{
    // File IDs start at 1: the manager of slot 0 is stored under ID 1, that of slot 3 under ID 4.
    const InstanceID instanceID = GetPersistentManager().PathAndFileIDToInstanceID(dataFile, index + 1);
    return ResolveObjectReference(instanceID);
}
}

std::string PreloadGlobalManagers(const std::string& dataFile)
{
    for (int index : kPreloadedManagers)
    {
        Object* manager = ResolveStoredManager(dataFile, index);
        // Set before the check, so after a failure the slot holds whatever was resolved, null
        // included, and later slots are untouched.
        SetManagerByIndex(index, manager);
        if (!IsOfClass(manager, GetManagerTable().managerClassIDs[index]))
            return FormatString("Could not preload global game manager #%i", index);
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const std::string& dataFile)
{
    for (int index = 0; index < kGlobalManagerCount; ++index)
    {
        const ClassID expected = GetManagerTable().managerClassIDs[index];
        if (expected == kClassIDNone)
        {
            SetManagerByIndex(index, nullptr);
            continue;
        }
        Object* manager;
        const ClassID stored = GetPersistentManager().GetClassIDFromPathAndFileID(dataFile, index + 1);
        // Only an entry that is no global manager at all is replaced by a new one. A global
        // manager of the wrong class fails the check below and ends the load.
        if (!IsClassIDDerivedFrom(stored, kClassIDGlobalGameManager))
            manager = CreateGameManager(expected);
        else
        {
            manager = ResolveStoredManager(dataFile, index);
            if (!IsOfClass(manager, expected))
                return FormatString("Could not load global game manager #%i\n", index);
        }
        SetManagerByIndex(index, manager);
    }

    const std::string problems = FindAndCheckGlobalManagers();
    if (!problems.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", problems.c_str());
    // Reached only when every global manager is in place; each error return above skips it.
    GetPersistentManager().ReserveInstanceIDRanges();
    return std::string();
}

std::string FindAndCheckGlobalManagers()
{
    std::vector<Object*> managers;
    FindAllDerivedObjectPointers(kClassIDGameManager, &managers, false);

    std::string problems;
    for (int index = 0; index < kManagerCount; ++index)
    {
        const ClassID classID = GetManagerTable().managerClassIDs[index];
        if (classID == kClassIDNone)
            continue;
        // Cleared first, so a slot with no match or several stays null.
        SetManagerByIndex(index, nullptr);
        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            if (IsClassDerivedFrom(*manager, classID))
            {
                found = manager;
                ++count;
            }
        }
        // Slots from kGlobalManagerCount on may stay empty without a report. Two matches in a
        // global slot add " Too many instances of " and the class name.
        if (count == 1)
            SetManagerByIndex(index, found);
        else if (index < kGlobalManagerCount)
            problems += (count == 0 ? " Missing " : " Too many instances of ") + ClassIDToClassName(classID);
    }
    return problems;
}
