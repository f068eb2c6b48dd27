/*
 * Runs an object's transfer functions over plain byte vectors, so a test can inspect, edit and
 * reload what is stored. Both directions use the same options, so bytes written by one can be read
 * by the other.
 */
#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// An object's stored fields as the binary transfer writes them, and back.
inline void ReadStoredFields(Object& object, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> block(bytes);
    // The reader is given whole blocks, so the copy is padded with zeros to one. The input must
    // fit in a single block.
    block.resize(BlockMemoryCacheWriter::kBlockSize);
    uint8_t* blocks[] = {block.data()};
    MemoryCacherReadBlocks source(blocks, bytes.size(), BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer transfer(kNoTransferOptions);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
}

inline std::vector<uint8_t> WriteStoredFields(Object& object)
{
    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer transfer(kNoTransferOptions);
    transfer.GetCachedWriter().InitWrite(sink);
    object.TransferWrite(transfer);
    // Taken before writing is completed: this is the count of bytes written, not of the blocks
    // holding them.
    const size_t size = transfer.GetCachedWriter().GetPosition();
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes;
    // Byte i lies in block i / kBlockSize; the first byte past a full block is offset 0 of the
    // next.
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(sink.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize][i % BlockMemoryCacheWriter::kBlockSize]);
    return bytes;
}
