#pragma once
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ObjectReferenceTraits.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

// A persistent reference to an object of a class this player has no code for
// (procedural packages and textures, light probes). It is kept as stored, so
// writing and remapping carry it, and type trees name it by TypeName.
template<const char* const* TypeName>
class NamedTypeReference
{
public:
    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }
    // The live (or loadable) object, null for none.
    Object* Resolve() const { return ResolveObjectReference(m_InstanceID); }

    bool operator==(const NamedTypeReference& other) const { return m_InstanceID == other.m_InstanceID; }

    static const char* GetTypeString() { return *TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferObjectReference(m_InstanceID); }

private:
    InstanceID m_InstanceID = kInstanceIDNone;
};

template<const char* const* TypeName>
struct SerializeTraits<NamedTypeReference<TypeName>> : ObjectReferenceSerializeTraits<NamedTypeReference<TypeName>>
{
};
