#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"

// The network targets' one-time set-up: a silent log, the game object, the
// network manager and the given classes registered, the messages built, and the
// manager made and put in its slot.
inline NetworkManager* CreateFuzzNetworkManager(std::initializer_list<std::pair<ClassID, ClassCallback*>> classes = {})
{
    SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
    RegisterMaximumClassID(kPlayerClassCount);
    RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
    for (const auto& [classID, registration] : classes)
        RegisterClassCallbacks(classID, registration, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDNetworkManager, &NetworkManager::RegisterClass, nullptr, nullptr);
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    NetworkManager* made = static_cast<NetworkManager*>(CreateObjectOfClass(kClassIDNetworkManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerNetworkManager, made);
    return made;
}
