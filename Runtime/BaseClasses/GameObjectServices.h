#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"

class Object;
namespace Corvid
{
class GameObject;
class Component;
}

// What game objects need of the game-object utility layer and of the transform
// hierarchy, which fill this in when they start. Until then a missing service
// means: nothing is added, and a game object has no children.
struct GameObjectServices
{
    // Adds the component with its required companions; null (error filled in) on refusal.
    // script is the script asset for class 114, else null.
    Corvid::Component* (*AddComponent)(Corvid::GameObject& gameObject, ClassID classID, Object* script, std::string* error);
    Corvid::Component* (*AddComponentByName)(Corvid::GameObject& gameObject, const char* className, std::string* error);
    // A new active game object with the named components (a null-terminated list).
    Corvid::GameObject* (*CreateGameObjectWithComponents)(const char* name, const char* firstClassName, ...);
    // Appends the game objects of the transform's direct children, in child order.
    void (*CollectChildGameObjects)(Corvid::GameObject& gameObject, std::vector<Corvid::GameObject*>& children);
};

// Null removes them. The record must outlive its installation.
void SetGameObjectServices(const GameObjectServices* services);
const GameObjectServices* GetGameObjectServices();
