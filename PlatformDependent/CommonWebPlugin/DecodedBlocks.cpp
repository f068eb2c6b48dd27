/*
 * Keeps a decoded body in separately allocated blocks and charges each allocation to the shared
 * memory budget. Allocate must succeed before Write, which indexes the pointer array without
 * checking it. Write makes a block when the first byte for it arrives; if that fails, the blocks
 * made earlier stay until the destructor frees them and returns their bytes to the budget.
 */
#include "PlatformDependent/CommonWebPlugin/DecodedBlocks.h"
#include <algorithm>
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/WebMemoryBudget.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"

const char* const kDecodeOutOfMemoryError = "WWW: out of memory";

DecodedBlocks::~DecodedBlocks()
{
    Free();
}

bool DecodedBlocks::Allocate(uint32_t total)
{
    // The extra entry covers a partial last block and keeps the array nonempty: totals 0 and
    // 102399 give 1 entry, 102400 gives 2.
    const uint32_t count = total / kDecodedBlockSize + 1;
    const uint64_t arrayBytes = uint64_t(count) * sizeof(uint8_t*);
    // A body the budget could never hold is refused before any of it is allocated.
    if (total > WebMemoryBudget::GetLimit() || !WebMemoryBudget::TryReserve(arrayBytes))
    {
        ConsolePrintf("Could not allocate decompress buffer blocks array (size %d)\n", int(total));
        return false;
    }
    m_Blocks = static_cast<uint8_t**>(LabeledAlloc(size_t(arrayBytes), 16, kMemFile, 1, m_File, m_Line));
    if (m_Blocks == nullptr)
    {
        // The reservation was made before the allocation, so a failed allocation has to hand it
        // back.
        WebMemoryBudget::Release(arrayBytes);
        ConsolePrintf("Could not allocate decompress buffer blocks array (size %d)\n", int(total));
        return false;
    }
    // Null marks a block not made yet; Write and Free both test for it.
    memset(m_Blocks, 0, count * sizeof(uint8_t*));
    m_Count = count;
    return true;
}

bool DecodedBlocks::Write(uint32_t position, const uint8_t* bytes, uint32_t count)
{
    while (count > 0)
    {
        const uint32_t offset = position % kDecodedBlockSize;
        // With position 102000 and count 1000, the first piece is 400 bytes at the end of block 0
        // and the second is 600 bytes at offset 0 of block 1.
        const uint32_t piece = std::min(count, kDecodedBlockSize - offset);
        // A reference, so that a new block lands in the array itself.
        uint8_t*& block = m_Blocks[position / kDecodedBlockSize];
        if (block == nullptr)
        {
            if (WebMemoryBudget::TryReserve(kDecodedBlockSize))
            {
                block = static_cast<uint8_t*>(LabeledAlloc(kDecodedBlockSize, 16, kMemFile, 1, m_File, m_Line));
                if (block == nullptr)
                    WebMemoryBudget::Release(kDecodedBlockSize);
            }
            if (block == nullptr)
            {
                ConsolePrintf("Could not allocate small decompress buffer block (size %d)\n", int(kDecodedBlockSize));
                return false;
            }
        }
        memcpy(block + offset, bytes, piece);
        position += piece;
        bytes += piece;
        count -= piece;
    }
    return true;
}

void DecodedBlocks::Free()
{
    if (m_Blocks == nullptr)
        return;
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Blocks[i] != nullptr)
        {
            LabeledFree(m_Blocks[i], kMemFile);
            WebMemoryBudget::Release(kDecodedBlockSize);
        }
    LabeledFree(m_Blocks, kMemFile);
    // Needs m_Count as Allocate set it, so this comes before the reset.
    WebMemoryBudget::Release(uint64_t(m_Count) * sizeof(uint8_t*));
    m_Blocks = nullptr;
    m_Count = 0;
}
