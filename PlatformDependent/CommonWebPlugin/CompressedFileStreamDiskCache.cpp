/*
 * Passes decoded pieces to a CacheEntryWriter, after making room and reading the file directory
 * from the first piece.
 */
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"

void CompressedFileStreamDiskCache::WriteDecompressed(uint32_t count)
{
    const uint32_t chunkStart = GetProcessedSize();
    // Still 0 during the first piece, since the base class raises it after this call.
    if (chunkStart == 0)
    {
        if (!m_Writer.MakeRoom(GetTotalSize(), m_Error))
            return;
        if (ParseDirectory(*this, GetDecodeBuffer(), count) != kDirectoryRead)
            return;
    }
    count = std::min(count, GetTotalSize() - chunkStart);
    m_Writer.WriteChunk(m_Files, chunkStart, GetDecodeBuffer(), count, m_Error);
}

void CompressedFileStreamDiskCache::Finish()
{
    m_Writer.Finish(m_Files, m_Error);
    CompressedFileStream::Finish();
}
