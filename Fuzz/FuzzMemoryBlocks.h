#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// The input split into the blocks a web archive hands to memory streams; each
// block is its own heap allocation, so the sanitizer sees reads past one.
class FuzzMemoryBlocks
{
public:
    FuzzMemoryBlocks(const uint8_t* data, size_t size)
        : m_Blocks(size / kSerializedFileMemoryBlockSize + 1, std::vector<uint8_t>(kSerializedFileMemoryBlockSize))
    {
        for (size_t i = 0; i < m_Blocks.size(); ++i)
        {
            const size_t offset = i * kSerializedFileMemoryBlockSize;
            if (offset < size)
                std::copy(data + offset, data + std::min(size, offset + kSerializedFileMemoryBlockSize), m_Blocks[i].begin());
            m_Addresses.push_back(m_Blocks[i].data());
        }
    }

    uint8_t** Addresses() { return m_Addresses.data(); }

private:
    std::vector<std::vector<uint8_t>> m_Blocks;
    std::vector<uint8_t*> m_Addresses;
};

// The object's stored fields read from the input split into blocks, as a memory
// stream's reader reads them.
inline void ReadFromBlocks(Object& object, const uint8_t* data, size_t size)
{
    FuzzMemoryBlocks blocks(data, size);
    MemoryCacherReadBlocks source(blocks.Addresses(), size, kSerializedFileMemoryBlockSize);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source, 0, size);
    object.TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
}
