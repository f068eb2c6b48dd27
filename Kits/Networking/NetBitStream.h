#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The networking kit's bit stream. Bits go in and come out most significant
// first within each byte; multi-byte numbers are big-endian. Every read is
// bounded: a read past the end fails, leaves its output as it was and touches
// no byte outside the stream. A write that would pass the stream's limit fails
// and leaves the stream as it was.
class NetBitStream
{
public:
    // The largest packet the kit carries; larger ones are refused on send.
    enum { kDefaultByteLimit = 256 * 1024 };
    // Strings carry at most this many UTF-8 bytes.
    enum { kMaximumStringBytes = 4095 };

    NetBitStream();
    // A stream to read: views the bytes without copying (they must outlive
    // the stream) unless copy is set. Writing to a view copies it first.
    NetBitStream(const uint8_t* data, size_t length, bool copy);

    // Empties the stream (a view drops its bytes) and rewinds the read position.
    void Reset();
    // Replaces the contents with a copy of the bytes, read position at 0.
    void SetData(const uint8_t* data, size_t length);
    void SetByteLimit(size_t bytes) { m_ByteLimit = bytes; }

    const uint8_t* GetData() const { return m_View != nullptr ? m_View : m_Buffer.data(); }
    uint32_t GetNumberOfBitsUsed() const { return m_WriteBits; }
    uint32_t GetNumberOfBytesUsed() const { return (m_WriteBits + 7) / 8; }
    uint32_t GetReadOffset() const { return m_ReadBits; }
    // Positions past the end are clamped to it.
    void SetReadOffset(uint32_t bits) { m_ReadBits = bits < m_WriteBits ? bits : m_WriteBits; }
    uint32_t GetNumberOfUnreadBits() const { return m_WriteBits - m_ReadBits; }
    bool IgnoreBits(uint32_t bits);
    // Drops the bits written past the given count.
    void Truncate(uint32_t bits);

    // The low bitCount bits of value, most significant first.
    bool WriteBitsMSB(uint64_t value, uint32_t bitCount)
    {
        const uint32_t used = m_WriteBits & 7;
        // Inline for the short writes state packing is made of; the rest go the long way.
        const uint64_t needed = (uint64_t(m_WriteBits) + bitCount + 7) / 8;
        if (m_View != nullptr || bitCount == 0 || used + bitCount > 64 || needed > m_Buffer.size() || needed > m_ByteLimit)
            return WriteBitsSlow(value, bitCount);
        // Left-aligned after the partial byte's bits and OR-ed in: bytes past the written end are zero.
        const uint64_t masked = bitCount == 64 ? value : value & ((uint64_t(1) << bitCount) - 1);
        const uint64_t aligned = masked << (64 - used - bitCount);
        uint8_t* out = m_Buffer.data() + (m_WriteBits >> 3);
        const uint32_t bytes = (used + bitCount + 7) / 8;
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] |= uint8_t(aligned >> (56 - 8 * i));
        m_WriteBits += bitCount;
        return true;
    }
    bool ReadBitsMSB(uint64_t& value, uint32_t bitCount);

    // An unsigned field of bitCount bits taken from a value in memory, in its
    // little-endian byte order: whole bytes as 8 bits each, then the low
    // bitCount mod 8 bits of the next byte. Reading zero-fills the high bits.
    bool WriteUnsigned(uint32_t value, uint32_t bitCount);
    bool ReadUnsigned(uint32_t& value, uint32_t bitCount);

    bool WriteBit(bool value) { return WriteBitsMSB(value ? 1 : 0, 1); }
    bool ReadBit(bool& value);
    bool WriteUInt8(uint8_t value) { return WriteBitsMSB(value, 8); }
    bool ReadUInt8(uint8_t& value);
    bool WriteUInt16(uint16_t value) { return WriteBitsMSB(value, 16); }
    bool ReadUInt16(uint16_t& value);
    bool WriteInt32(int32_t value) { return WriteBitsMSB(uint32_t(value), 32); }
    bool ReadInt32(int32_t& value);
    bool WriteUInt32(uint32_t value) { return WriteBitsMSB(value, 32); }
    bool ReadUInt32(uint32_t& value);
    bool WriteFloat(float value);
    bool ReadFloat(float& value);
    // 64-bit kit times.
    bool WriteUInt64(uint64_t value) { return WriteBitsMSB(value, 64); }
    bool ReadUInt64(uint64_t& value);

    // Whole bytes at the current bit position.
    bool WriteBytes(const void* data, size_t length);
    bool ReadBytes(void* data, size_t length);
    // Appends the first bitCount bits of another stream's data.
    bool WriteBitsFrom(const uint8_t* data, uint32_t bitCount);

    // A 16-bit byte count, then the UTF-8 bytes; at most kMaximumStringBytes.
    bool WriteString(const std::string& text);
    bool ReadString(std::string& text);

private:
    bool Reserve(uint32_t bits);
    bool WriteBitsSlow(uint64_t value, uint32_t bitCount);

    std::vector<uint8_t> m_Buffer;
    const uint8_t* m_View;
    uint32_t m_WriteBits;
    uint32_t m_ReadBits;
    size_t m_ByteLimit;
};
