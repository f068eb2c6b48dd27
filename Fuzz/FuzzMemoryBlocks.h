#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>
#include "Runtime/Serialize/SerializedFile.h"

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
