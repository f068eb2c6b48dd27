#pragma once
#include <vector>
#include "Runtime/Serialize/GenerateIDFunctor.h"

class Object;
namespace Corvid
{
class GameObject;
}

// The collector's marks, in each object's collector bits.
enum CollectorMark
{
    kCollectorReached = 1,
    kCollectorDone = 2,
    kCollectorLostInstance = 4
};

// Marks what the references it is shown lead to, among loaded objects only,
// and stacks them for their own references to be followed.
class GarbageCollector : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override;

    void MarkAndPush(Object& object);
    // Roots of a root pass: scene game objects are reached with their
    // components, without following their transforms.
    void MarkFromRoots(const std::vector<Object*>& roots, bool rootPass);

private:
    std::vector<Object*> m_Stack;
};

// Deletes every object nothing in use refers to, then unloads serialized files
// left without loaded objects, and prints how many objects went. Main thread only.
void GarbageCollectSharedAssets(bool includeScriptReferences);
// Under the registry lock: the game object's loaded components, then the game
// object, deleted without destroy callbacks.
void DestroyGameObjectLocked(Corvid::GameObject& gameObject);
