/*
 * Makes a manager object from its class ID, giving it defaults and a name before waking it so that
 * WakeUp finds both in place.
 */
#include "Runtime/Misc/CreateGameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

Object* CreateGameManager(ClassID classID)
{
    Object* manager = CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    if (manager == nullptr)
        return nullptr;
    manager->ResetToDefaults();
    manager->SetName(manager->QueryClassName());
    manager->WakeUp(kWakeUpCreatedByCode);
    return manager;
}
