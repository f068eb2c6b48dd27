/*
 * Writes an object's fields as one byte stream in the order the class transfers them. The
 * inherited Transfer passes each field to its SerializeTraits, and the bytes go to the block
 * writer through the methods here. Nothing in the stream marks where a field starts, so counts,
 * padding and field order must match what BinaryReadTransfer consumes.
 */
#pragma once
#include "Runtime/Serialize/CachedBlockWriter.h"
#include "Runtime/Serialize/FileReferenceConversion.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

// Appends the fields' bytes to a block stream; names and meta flags are dropped.
class BinaryWriteTransfer : public BinaryTransferBase<BinaryWriteTransfer>
{
public:
    explicit BinaryWriteTransfer(uint32_t options = kNoTransferOptions) : BinaryTransferBase(options) {}

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }

    CachedBlockWriter& GetCachedWriter() { return m_Cache; }

    template<class T>
    void TransferBasicData(T& data) { m_Cache.Write(data); }

    template<class String>
    void TransferString(String& data)
    {
        // The length goes first because the reader sizes the string from it. From a 4-byte
        // boundary, 5 characters take 4 + 5 bytes and then 3 of padding.
        const int32_t length = static_cast<int32_t>(data.size());
        m_Cache.Write(length);
        m_Cache.WriteBytes(data.data(), data.size());
        m_Cache.Align();
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        typedef typename Container::value_type Element;
        const int32_t count = static_cast<int32_t>(data.size());
        m_Cache.Write(count);
        // A plain record's memory layout is its stream layout, so one copy gives the same bytes as
        // the element loop.
        if constexpr (SerializeTraits<Element>::kIsPlainRecord)
            m_Cache.WriteBytes(data.data(), data.size() * sizeof(Element));
        else
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        // The reader pads on the same test; changing one side alone would shift every field after
        // the array.
        if constexpr (SerializeTraits<Element>::kIsByteSized)
            m_Cache.Align();
    }

    template<class Container>
    void TransferSTLStyleAssociative(Container& data)
    {
        const int32_t count = static_cast<int32_t>(data.size());
        m_Cache.Write(count);
        for (auto& element : data)
            TransferStoredElement(element);
    }

    void TransferTypelessData(uint32_t& size, const char* name, int32_t metaFlags = 0) { m_Cache.Write(static_cast<int32_t>(size)); }
    void TransferTypelessDataBytes(uint32_t size, const void* data)
    {
        m_Cache.WriteBytes(data, size);
        m_Cache.Align();
    }

    void WriteDirect(const void* data, size_t size) { m_Cache.WriteBytes(data, size); }
    void Align() { m_Cache.Align(); }

    void TransferObjectReference(int32_t& instanceID)
    {
        // Without conversion the instance ID travels in the file half, so 1234 is stored as (1234,
        // 0), and the reader takes it back from there.
        const FileReference reference = ConvertsFileReferences() ? InstanceIDToFileReference(instanceID) : FileReference{instanceID, 0};
        m_Cache.Write(reference.fileID);
        m_Cache.Write(reference.pathID);
    }

private:
    // Stored elements of sets and maps have const keys; writing does not change them.
    template<class K, class V>
    void TransferStoredElement(std::pair<const K, V>& element)
    {
        // Key before value, with no bytes for the pair itself.
        Transfer(const_cast<K&>(element.first), "first");
        Transfer(element.second, "second");
    }
    template<class K>
    void TransferStoredElement(const K& element) { Transfer(const_cast<K&>(element), "data"); }

    CachedBlockWriter m_Cache;
};
