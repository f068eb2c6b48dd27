#pragma once
#include <cstdint>
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

// What all four transfer kinds share: the options word. Each kind also offers
//   Transfer (value, name, meta flags)           one field, through SerializeTraits
//   TransferWithTypeString (value, name, type, meta flags)   a field under another type name
//   TransferRoot (object, class name)            the root field "Base" of an object
//   TransferObjectReference (instance ID)        the body of an object reference field
//   TransferTypelessData / TransferTypelessDataBytes, Align
// and static IsReading / IsWriting / IsRemapping / IsGeneratingTypeTree.
class TransferBase
{
public:
    uint32_t GetOptions() const { return m_Options; }
    void SetOptions(uint32_t options) { m_Options = options; }
    bool ConvertsFileReferences() const { return (m_Options & kTransferFileReferences) != 0; }
    bool LeavesOutLinks() const { return (m_Options & kTransferLeaveOutLinks) != 0; }

protected:
    explicit TransferBase(uint32_t options) : m_Options(options) {}

    uint32_t m_Options;
};

// The two binary kinds: one stream of bytes, names and meta flags dropped,
// the root field adds nothing.
template<class Derived>
class BinaryTransferBase : public TransferBase
{
public:
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }

    template<class T>
    void TransferRoot(T& object, const char* typeName) { object.Transfer(Self()); }

    template<class T>
    void Transfer(T& data, const char* name, int32_t metaFlags = 0) { SerializeTraits<T>::Transfer(data, Self()); }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int32_t metaFlags = 0) { SerializeTraits<T>::Transfer(data, Self()); }

protected:
    explicit BinaryTransferBase(uint32_t options) : TransferBase(options) {}

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};
