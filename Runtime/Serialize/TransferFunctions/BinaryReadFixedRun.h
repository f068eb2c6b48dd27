#pragma once
#include <cstring>
#include <type_traits>
#include "Runtime/Serialize/FileReferenceConversion.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

// A record whose serialized form has one size whatever its values (no strings,
// arrays or typeless data) can declare it in a public section:
//     static constexpr bool kSerializedFixedSize = true;
// The reader then checks once that the record's bytes lie in the block and reads
// the fields with this transfer.
template<class T>
inline constexpr bool kIsFixedSizeRecord = requires { requires T::kSerializedFixedSize; };

// Reads a run of fields already known to lie in the current block: no checks,
// the cursor in a local, so inlined fields read at constant offsets.
class BinaryReadFixedRun : public BinaryTransferBase<BinaryReadFixedRun>
{
public:
    BinaryReadFixedRun(const uint8_t* cursor, const uint8_t* blockStart, uint32_t options)
        : BinaryTransferBase(options), m_Cursor(cursor), m_BlockStart(blockStart) {}

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }

    const uint8_t* GetCursor() const { return m_Cursor; }

    template<class T>
    void Transfer(T& data, const char* name, int32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::kIsPlainRecord && std::is_class_v<T>)
            TransferBasicData(data);
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int32_t metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T& data)
    {
        memcpy(static_cast<void*>(&data), m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
    }
    void TransferBasicData(bool& data) { data = *m_Cursor++ != 0; }

    void Align() { m_Cursor = m_BlockStart + ((m_Cursor - m_BlockStart + 3) & ~ptrdiff_t(3)); }

    void TransferObjectReference(int32_t& instanceID)
    {
        FileReference reference;
        TransferBasicData(reference.fileID);
        TransferBasicData(reference.pathID);
        instanceID = ConvertsFileReferences() ? FileReferenceToInstanceID(reference) : reference.fileID;
    }

private:
    const uint8_t* m_Cursor;
    const uint8_t* const m_BlockStart;
};
