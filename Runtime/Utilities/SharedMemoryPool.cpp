/*
 * Serves SharedPoolAllocator's single nodes from one static pool whose 32,768-byte bubbles hold
 * 819 blocks of 40 bytes.
 */
#include "Runtime/Utilities/SharedMemoryPool.h"

namespace
{
const int kSharedPoolBubbleSize = 32768;
}

MemoryPool& GetSharedMemoryPool20()
{
    static MemoryPool s_Pool(false, "mempoolalloc", kSharedPoolBlockSize, kSharedPoolBubbleSize, kMemPoolAllocIndex);
    return s_Pool;
}
