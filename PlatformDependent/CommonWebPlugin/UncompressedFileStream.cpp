#include "PlatformDependent/CommonWebPlugin/UncompressedFileStream.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kSourceFile = "PlatformDependent/CommonWebPlugin/UncompressedFileStreamMemory";
}

UncompressedFileStream::UncompressedFileStream() : m_Blocks(kSourceFile, 34)
{
}

void UncompressedFileStream::ProcessData(const uint8_t* bytes, uint32_t count)
{
    if (HasError())
        return;
    if (m_Blocks.GetBlocks() == nullptr && !m_Blocks.Allocate(m_TotalSize))
    {
        SetError(kDecodeOutOfMemoryError);
        return;
    }
    const uint32_t position = m_ProcessedCount.load(std::memory_order_relaxed);
    const uint64_t processed = uint64_t(position) + count;
    if (processed > m_TotalSize)
    {
        // Nothing is stored and the count stays below the total (readers trust the bytes
        // below it), so the final length check fails the stream.
        ReportLogMessageString(FormatString("Processing more than expected, %d < %d", int(processed), int(m_TotalSize)), 0, kSourceFile, 67, kLogModeError, 0);
        return;
    }
    if (!m_Blocks.Write(position, bytes, count))
    {
        SetError(kDecodeOutOfMemoryError);
        return;
    }
    m_ProcessedCount.store(uint32_t(processed), std::memory_order_release);
}
