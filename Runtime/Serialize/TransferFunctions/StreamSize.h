#pragma once
#include <cstddef>
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"

// How many bytes a value of a type takes in a stream, read off its type tree:
// the fewest (every array, string and typeless block empty, no padding) and,
// when nothing of variable length is inside, the most (each padding 3 bytes).
struct StreamSize
{
    size_t minimum = 0;
    size_t maximum = 0;
    bool isFixed = true;
};

StreamSize StreamSizeOfTypeTree(const TypeTree& tree);

// Found once per type. Values that are not plain take at least one byte, so a
// count of elements is bounded even for an empty record.
template<class T>
const StreamSize& StreamSizeOf()
{
    static const StreamSize size = [] {
        T value{};
        TypeTree tree;
        TypeTreeGenerateTransfer transfer(tree, kNoTransferOptions, nullptr, 0);
        transfer.Transfer(value, "data");
        StreamSize found = StreamSizeOfTypeTree(tree);
        if (found.minimum == 0)
            found.minimum = 1;
        return found;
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
