#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"

class Object;
class Behaviour;
class MessageIdentifier;
struct MessageData;
struct ScriptingClass;
namespace Corvid
{
class GameObject;
class Component;
}

// Adding, removing and destroying components and game objects, tag searches,
// the main camera, messages to every game object and display texts. Main
// thread only. Operations that can refuse write their message into the
// caller's error text when one is given.

// script is the script asset when classID is 114, else null.
Corvid::Component* AddComponent(Corvid::GameObject& gameObject, ClassID classID, Object* script, std::string* error);
// A leading "CorvidEngine." is ignored; script classes are found by class name.
Corvid::Component* AddComponentByName(Corvid::GameObject& gameObject, const char* className, std::string* error);
// A new active game object with the named components (a null-terminated list);
// a class that cannot be added is reported and left out.
Corvid::GameObject* CreateGameObjectWithComponents(const char* name, const char* firstClassName, ...);
bool CanRemoveComponent(Corvid::Component& component, std::string* error);

void DestroyObjectImmediate(Object* object, bool skipDependencyCheck);
void DestroyGameObjectHierarchy(Corvid::GameObject& gameObject);
// Scripts' Destroy: a delayed call (passes after the fixed steps and after Update
// and LateUpdate) that destroys the object at once; dropped when the object is gone first.
void DestroyObjectDelayed(Object* object, float delay);

Corvid::GameObject* FindGameObjectWithTag(uint16_t tag);
void FindGameObjectsWithTag(uint16_t tag, std::vector<Corvid::GameObject*>& out);
Behaviour* FindMainCamera();
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

Corvid::Component* FindComponentOfScriptClass(Corvid::GameObject& gameObject, ClassID classID, Object* script);
bool IsComponentOfScriptClass(Corvid::Component& component, ScriptingClass* managedClass);

std::string ObjectToString(Object* object);
std::string GetComponentDisplayName(Corvid::Component& component);

// Reset, scene reset and wake-up as for a component of an inactive game object.
void ResetAndWakeUp(Object& object);

// Makes the game objects add components through these utilities and find their
// children through the transform hierarchy.
void InstallGameObjectUtilityServices();
