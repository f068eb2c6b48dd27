#pragma once
#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/ObjectReferenceTraits.h"

// A persistent reference: the target's instance ID, resolved through the
// registry (loading on demand). Serialized as m_FileID, m_PathID.
template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(kInstanceIDNone) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : kInstanceIDNone) {}
    static PPtr FromInstanceID(InstanceID instanceID)
    {
        PPtr reference;
        reference.m_InstanceID = instanceID;
        return reference;
    }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }

    // Main thread. Null when the target is gone, cannot be loaded, or is not a T
    // (a data file may name an object of another class).
    T* Resolve() const
    {
        Object* object = ResolveObjectReference(m_InstanceID);
        if (object == nullptr || !IsClassDerivedFrom(*object, T::kClassID))
            return nullptr;
        return static_cast<T*>(object);
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    bool IsNull() const { return m_InstanceID == kInstanceIDNone; }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    // "PPtr<" + class name + ">", built once per class.
    static const char* GetTypeString()
    {
        static const std::string typeName = std::string("PPtr<") + T::GetClassNameStatic() + ">";
        return typeName.c_str();
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferObjectReference(m_InstanceID); }

private:
    InstanceID m_InstanceID;
};

template<class T>
struct SerializeTraits<PPtr<T>> : ObjectReferenceSerializeTraits<PPtr<T>>
{
};
