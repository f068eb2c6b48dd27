/*
 * Serializes an object once and keeps the bytes in fixed-size blocks, so that benchmarks can read
 * it back repeatedly or time a plain copy of the same bytes. The constructor fills the blocks;
 * ReadInto and CopyOut both depend on its size and block layout.
 */
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// An object's stored form in the memory blocks a memory data file hands out.
struct StoredObjectBlocks
{
    explicit StoredObjectBlocks(Object& object)
    {
        BlockMemoryCacheWriter writer(kMemIOTemp);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(writer);
        object.TransferWrite(transfer);
        transfer.GetCachedWriter().CompleteWriting();
        // Taken after CompleteWriting, when the buffered tail has reached the writer.
        size = writer.TotalLength();
        for (size_t offset = 0; offset < size; offset += kSerializedFileMemoryBlockSize)
        {
            blocks.emplace_back(kSerializedFileMemoryBlockSize);
            // The writer's blocks may differ in size from the file's, so each byte is located by
            // its overall offset. The last block keeps its full length, with zeros after the data.
            for (size_t i = offset; i < std::min(size, offset + kSerializedFileMemoryBlockSize); ++i)
                blocks.back()[i - offset] = writer.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize][i % BlockMemoryCacheWriter::kBlockSize];
        }
        for (std::vector<uint8_t>& block : blocks)
            addresses.push_back(block.data());
    }

    void ReadInto(Object& object)
    {
        MemoryCacherReadBlocks source(addresses.data(), size, kSerializedFileMemoryBlockSize);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(source, 0, size);
        object.TransferRead(transfer);
        transfer.GetCachedReader().EndRead();
    }

    // The baseline of reads: the same bytes copied out of the blocks into fresh memory.
    void CopyOut(std::vector<uint8_t>& into) const
    {
        into.resize(size);
        // The last block contributes just the bytes that remain, so its padding is not copied.
        for (size_t b = 0; b < blocks.size(); ++b)
            memcpy(into.data() + b * kSerializedFileMemoryBlockSize, blocks[b].data(), std::min(size - b * kSerializedFileMemoryBlockSize, size_t(kSerializedFileMemoryBlockSize)));
    }

    std::vector<std::vector<uint8_t>> blocks;
    // Points into blocks, which therefore must not be changed after construction.
    std::vector<uint8_t*> addresses;
    size_t size = 0;
};
