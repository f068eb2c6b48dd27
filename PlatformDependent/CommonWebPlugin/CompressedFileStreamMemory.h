/*
 * Declares the LZMA stream that keeps its whole body in memory, where GetBlocks gives access to
 * it; the pointer is null until the first piece.
 */
#pragma once
#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/DecodedBlocks.h"

// An LZMA body decoded into memory blocks.
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    CompressedFileStreamMemory();

    int GetStreamType() const override { return kCompressedMemoryStream; }
    void WriteDecompressed(uint32_t count) override;
    uint8_t** GetBlocks() const override { return m_Blocks.GetBlocks(); }

private:
    DecodedBlocks m_Blocks;
};
