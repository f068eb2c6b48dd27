#pragma once
#include <cstddef>
#include <cstdint>

namespace Physics
{
// The byte stream cooking writes into and mesh creation reads from: either over a
// caller's buffer, read up to its capacity, or over a buffer of its own (allocated
// with the "File" label), read up to what was written. Writing grows the buffer into
// one of its own; values are raw bytes in the machine's order.
class MemoryStream
{
public:
    // With a buffer the stream reads it and never frees it; with null it owns a new
    // buffer of that many bytes (none for 0).
    explicit MemoryStream(const void* buffer = nullptr, uint32_t byteCount = 0);
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Typed reads give 0 when fewer bytes are left; the position stays then.
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDword();
    float ReadFloat();
    double ReadDouble();
    // False, with nothing read and the position kept, when fewer than size bytes are left.
    bool Read(void* bytes, size_t size);

    MemoryStream& StoreByte(uint8_t value) { return Write(&value, sizeof(value)); }
    MemoryStream& StoreWord(uint16_t value) { return Write(&value, sizeof(value)); }
    MemoryStream& StoreDword(uint32_t value) { return Write(&value, sizeof(value)); }
    MemoryStream& StoreFloat(float value) { return Write(&value, sizeof(value)); }
    MemoryStream& StoreDouble(double value) { return Write(&value, sizeof(value)); }
    // Always stores, growing the buffer; a size past 32 bits is the fatal out-of-memory path.
    MemoryStream& Write(const void* bytes, size_t size);

    void Rewind() { m_ReadPosition = 0; }
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    // Bytes a read may still take.
    uint32_t GetBytesLeft() const { return ReadLimit() - m_ReadPosition; }

private:
    uint32_t ReadLimit() const { return m_Owned ? m_Size : m_Capacity; }
    template<class T> T ReadValue()
    {
        T value = 0;
        Read(&value, sizeof(value));
        return value;
    }

    bool m_Owned;
    uint32_t m_ReadPosition = 0;
    uint32_t m_Size = 0;
    uint32_t m_Capacity;
    uint8_t* m_Data;
};
}
