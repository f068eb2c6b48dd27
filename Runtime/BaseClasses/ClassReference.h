#pragma once
#include "Runtime/BaseClasses/ObjectReferenceTraits.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

// A persistent reference to an object of a class this player knows by class ID
// and name only: stored like PPtr under the class's name, resolved by class ID.
// Target names the class: kClassID and GetTypeString ("PPtr<Name>").
template<class Target>
struct ClassReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return Target::GetTypeString(); }
    bool operator==(const ClassReference& other) const { return instanceID == other.instanceID; }

    // Loads on demand; null when the object is gone or of another class.
    Object* Resolve() const { return OfClass(ResolveObjectReference(instanceID)); }
    // Only an object already in memory.
    Object* Lookup() const { return OfClass(LookupInstanceMap(instanceID)); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferObjectReference(instanceID); }

private:
    static Object* OfClass(Object* object) { return object != nullptr && IsClassDerivedFrom(*object, Target::kClassID) ? object : nullptr; }
};

template<class Target>
struct SerializeTraits<ClassReference<Target>> : ObjectReferenceSerializeTraits<ClassReference<Target>>
{
};
