#pragma once
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class Object;
class TempRemapTable;
namespace Corvid
{
class GameObject;
class Component;
}

// Checked casts by the class registry's derived-from test; null for null.
Corvid::GameObject* DynamicCastGameObject(Object* object);
Corvid::Component* DynamicCastComponent(Object* object);
Corvid::Component* DynamicCastMonoBehaviour(Object* object);

// Copies the source (with its whole game object and descendants when it is a
// game object or a component) through the binary transfers, redirects
// references inside the copied set to the copies, names the clone
// "<name>(Clone)" and places its root. The copies are not woken: call
// AwakeClonedObjects with the same table afterwards. Main thread only.
Object* CloneObject(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table);
// Clears the copies' object flags and wakes them as created by code: assets
// first, then rigid bodies, then game objects and components, scripts last.
void AwakeClonedObjects(const TempRemapTable& table);
// CloneObject and AwakeClonedObjects over a table of its own.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
