#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Support/LogCapture.h"

typedef std::vector<uint8_t> Bytes;

// Bytes split into fixed-size blocks, readable through MemoryCacherReadBlocks.
class BlockedBytes
{
public:
    BlockedBytes(const Bytes& bytes, size_t blockSize) : m_Bytes(bytes), m_Source(nullptr, bytes.size(), blockSize)
    {
        m_Bytes.resize((bytes.size() / blockSize + 1) * blockSize);
        for (size_t offset = 0; offset < m_Bytes.size(); offset += blockSize)
            m_Blocks.push_back(m_Bytes.data() + offset);
        m_Source = MemoryCacherReadBlocks(m_Blocks.data(), bytes.size(), blockSize);
    }
    CacheReaderBase& Source() { return m_Source; }

private:
    Bytes m_Bytes;
    std::vector<uint8_t*> m_Blocks;
    MemoryCacherReadBlocks m_Source;
};

inline Bytes StreamBytes(BlockMemoryCacheWriter& writer)
{
    Bytes bytes(writer.TotalLength());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = writer.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize][i % BlockMemoryCacheWriter::kBlockSize];
    return bytes;
}

// Writes one field list (a record's Transfer) and returns the stream.
template<class T>
Bytes WriteRecord(T& value, uint32_t options = 0)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer(options);
    transfer.GetCachedWriter().InitWrite(writer);
    transfer.TransferRoot(value, "Record");
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}

// Reads one field list from the whole of bytes; returns the end position.
template<class T>
size_t ReadRecord(const Bytes& bytes, T& value, uint32_t options = 0, size_t blockSize = 256)
{
    BlockedBytes source(bytes, blockSize);
    BinaryReadTransfer transfer(options);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    transfer.TransferRoot(value, "Record");
    return transfer.GetCachedReader().EndRead();
}

// An object's field list through its own write transfer.
inline Bytes WriteObjectFields(Object& object, uint32_t options = 0)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer(options);
    transfer.GetCachedWriter().InitWrite(writer);
    object.TransferWrite(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}

// Fills the object from the whole of bytes through its read transfer; returns the end position.
inline size_t ReadObjectFields(const Bytes& bytes, Object& object, uint32_t options = 0)
{
    BlockedBytes source(bytes, 64);
    BinaryReadTransfer transfer(options);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    object.TransferRead(transfer);
    return transfer.GetCachedReader().EndRead();
}

template<class T>
Bytes LittleEndian(T value)
{
    Bytes bytes(sizeof(T));
    memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A stored string: its length, the bytes, zeros up to a multiple of 4.
inline Bytes StoredString(const std::string& text)
{
    Bytes bytes = LittleEndian(int32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}
