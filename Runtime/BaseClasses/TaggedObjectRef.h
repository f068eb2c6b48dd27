#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ObjectReferenceTraits.h"

class Object;

// One pointer-sized word: the object's address, or, with the low bit set, an
// instance ID still to resolve (instance IDs are even). Loaded data is linked
// by ID before its objects exist; the first resolution caches the address.
class TaggedObjectRef
{
public:
    TaggedObjectRef() : m_Word(0) {}
    explicit TaggedObjectRef(Object* object) : m_Word(reinterpret_cast<uintptr_t>(object)) {}
    static TaggedObjectRef FromInstanceID(InstanceID instanceID)
    {
        TaggedObjectRef reference;
        if (instanceID != kInstanceIDNone)
            reference.m_Word = uintptr_t(intptr_t(instanceID)) | 1u;
        return reference;
    }

    bool IsNull() const { return m_Word == 0; }
    bool IsUnresolved() const { return (m_Word & 1u) != 0; }
    uintptr_t GetWord() const { return m_Word; }
    // The address of a resolved word; null while unresolved.
    Object* GetResolvedObject() const { return IsUnresolved() ? nullptr : reinterpret_cast<Object*>(m_Word); }
    InstanceID GetUnresolvedInstanceID() const { return InstanceID(intptr_t(m_Word & ~uintptr_t(1))); }

    void SetObject(Object* object) { m_Word = reinterpret_cast<uintptr_t>(object); }

    // Owners name the target class with TransferWithTypeString, e.g. "PPtr<GameObject>".
    static const char* GetTypeString() { return "PPtr<Object>"; }

    // The stored ID is read, remapped and written like a PPtr's; reading and
    // remapping leave the word unresolved.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uintptr_t m_Word;
};

// Main thread. Resolves a tagged ID (null when it cannot be found or loaded)
// and keeps the result in the word.
Object* ResolveTaggedObjectRef(TaggedObjectRef& reference);
InstanceID TaggedObjectRefToInstanceID(const TaggedObjectRef& reference);

template<class TransferFunction>
void TaggedObjectRef::Transfer(TransferFunction& transfer)
{
    InstanceID instanceID = TaggedObjectRefToInstanceID(*this);
    transfer.TransferObjectReference(instanceID);
    bool storesID = TransferFunction::IsReading();
    if constexpr (TransferFunction::IsRemapping())
        storesID = transfer.IsWriteBack();
    if (storesID)
        *this = FromInstanceID(instanceID);
}

template<>
struct SerializeTraits<TaggedObjectRef> : ObjectReferenceSerializeTraits<TaggedObjectRef>
{
};
