/*
 * Copies each decoded piece into memory blocks, which are allocated for the whole body when the
 * first piece arrives.
 */
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamMemory.h"

CompressedFileStreamMemory::CompressedFileStreamMemory() : m_Blocks("PlatformDependent/CommonWebPlugin/CompressedFileStreamMemory", 50)
{
}

void CompressedFileStreamMemory::WriteDecompressed(uint32_t count)
{
    if ((m_Blocks.GetBlocks() == nullptr && !m_Blocks.Allocate(GetTotalSize())) || !m_Blocks.Write(GetProcessedSize(), GetDecodeBuffer(), count))
        SetError(kDecodeOutOfMemoryError);
}
