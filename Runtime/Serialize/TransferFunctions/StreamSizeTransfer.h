#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

// How many bytes a value of a type takes in a stream, found by walking its
// field list once the way the read transfer would: the fewest bytes (every
// array, string and typeless block empty, no padding) and, when nothing of
// variable length is inside, the most (every Align padding 3 bytes).
struct StreamSize
{
    size_t minimum = 0;
    size_t maximum = 0;
    bool isFixed = true;
};

class StreamSizeTransfer
{
public:
    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }

    uint32_t GetOptions() const { return kNoTransferOptions; }
    bool ConvertsFileReferences() const { return false; }
    bool LeavesOutLinks() const { return false; }

    template<class T>
    void TransferRoot(T& object, const char* typeName) { object.Transfer(*this); }
    template<class T>
    void Transfer(T& data, const char* name, int32_t metaFlags = 0) { SerializeTraits<T>::Transfer(data, *this); }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int32_t metaFlags = 0) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T>
    void TransferBasicData(T&) { AddFixed(sizeof(T)); }
    void TransferObjectReference(int32_t&) { AddFixed(8); }
    template<class String>
    void TransferString(String&) { AddVariable(); }
    template<class Container>
    void TransferSTLStyleArray(Container&) { AddVariable(); }
    template<class Container>
    void TransferSTLStyleAssociative(Container&) { AddVariable(); }
    void TransferTypelessData(uint32_t&, const char*, int32_t = 0) { AddVariable(); }
    void TransferTypelessDataBytes(uint32_t, void*) {}
    void Align() { m_Size.maximum += 3; }

    // Read-side calls a class may make; an array in a resource image takes no more than its count and offset.
    void SetActiveResourceImage(int) {}
    int GetActiveResourceImage() const { return -1; }

    const StreamSize& Size() const { return m_Size; }

private:
    void AddFixed(size_t bytes)
    {
        m_Size.minimum += bytes;
        m_Size.maximum += bytes;
    }
    void AddVariable()
    {
        m_Size.minimum += 4;
        m_Size.isFixed = false;
    }

    StreamSize m_Size;
};

// Walked once per type. Values that are not plain take at least one byte, so
// a count of elements never goes unchecked even for an empty record.
template<class T>
const StreamSize& StreamSizeOf()
{
    static const StreamSize size = [] {
        T value{};
        StreamSizeTransfer walker;
        SerializeTraits<T>::Transfer(value, walker);
        StreamSize walked = walker.Size();
        if (walked.minimum == 0)
            walked.minimum = 1;
        return walked;
    }();
    return size;
}

// Fewest bytes one element of T takes in a stream: what bounds a count read from data.
template<class T>
size_t MinStreamSize()
{
    if constexpr (SerializeTraits<T>::kIsPlainRecord)
        return sizeof(T);
    else
        return StreamSizeOf<T>().minimum;
}
