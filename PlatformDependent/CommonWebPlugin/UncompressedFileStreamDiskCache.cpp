/*
 * Cuts a plain body into pieces for the cache writer, after reading the file directory from the
 * first piece.
 */
#include "PlatformDependent/CommonWebPlugin/UncompressedFileStreamDiskCache.h"
#include <algorithm>

void UncompressedFileStreamDiskCache::ProcessData(const uint8_t* bytes, uint32_t count)
{
    if (HasError() || GetProcessedSize() > m_TotalSize)
        return;
    while (count > 0 && !HasError())
    {
        const uint32_t piece = std::min(count, kPieceSize);
        const uint32_t chunkStart = GetProcessedSize();
        if (!m_DirectoryRead)
        {
            // The directory must lie wholly in the first piece: one that is cut off sets the
            // error, and later calls then return at once.
            if (ParseDirectory(*this, bytes, piece) != kDirectoryRead || !m_Writer.MakeRoom(m_TotalSize, m_Error))
                return;
            m_DirectoryRead = true;
        }
        m_Writer.WriteChunk(m_Files, chunkStart, bytes, piece, m_Error);
        // Clamped because a wrapped count would look small again and pass the test against the
        // total.
        m_ProcessedCount.store(uint32_t(std::min<uint64_t>(uint64_t(chunkStart) + piece, UINT32_MAX)), std::memory_order_release);
        bytes += piece;
        count -= piece;
    }
}
