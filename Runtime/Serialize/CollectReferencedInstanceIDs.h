#pragma once
#include <set>
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"

class Object;

// Gathers every object reachable through references whose enclosing fields
// carry the ownership meta flag: a game object's components, a transform's
// children, a component's game object.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<InstanceID>& collected) : m_Collected(&collected) {}
    int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override;

private:
    std::set<InstanceID>* m_Collected;
};

// Adds the object and what it owns, transitively, to the set.
void CollectReferencedInstanceIDs(Object& object, std::set<InstanceID>& collected);
