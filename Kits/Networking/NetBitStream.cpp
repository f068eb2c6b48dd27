/*
 * Packs and unpacks values at arbitrary bit positions in a byte buffer, with separate write and
 * read positions counted in bits. The typed writers and readers end in the MSB-first bit routines,
 * apart from byte runs that start on a byte boundary, which are copied whole. Writers call Reserve
 * first, which enforces the byte limit, turns a borrowed view into an owned buffer and grows it.
 * Bytes of the owned buffer past the written end must stay zero, because the inline writer ORs its
 * bits in.
 */
#include "Kits/Networking/NetBitStream.h"

#include <cstring>

NetBitStream::NetBitStream()
    : m_View(nullptr), m_WriteBits(0), m_ReadBits(0), m_ByteLimit(kDefaultByteLimit)
{
}

NetBitStream::NetBitStream(const uint8_t* data, size_t length, bool copy)
    : m_View(nullptr), m_WriteBits(0), m_ReadBits(0), m_ByteLimit(kDefaultByteLimit)
{
    // Received data is bounded by the transport; the bit count must still fit 32 bits.
    if (length > 0x1FFFFFFF)
        length = 0;
    if (copy)
        m_Buffer.assign(data, data + length);
    else
        m_View = data;
    // The cap of 0x1FFFFFFF bytes gives 4294967288 bits; one byte more would wrap the count to 0.
    // Longer input becomes an empty stream.
    m_WriteBits = uint32_t(length * 8);
}

void NetBitStream::Reset()
{
    // A reused stream keeps its bytes, zeroed, so the next writes need not grow it.
    if (m_View != nullptr)
        m_Buffer.clear();
    else if (!m_Buffer.empty())
        memset(m_Buffer.data(), 0, GetNumberOfBytesUsed());
    m_View = nullptr;
    // Cleared only after the memset above, which takes the number of bytes to zero from this
    // count.
    m_WriteBits = 0;
    m_ReadBits = 0;
}

void NetBitStream::SetData(const uint8_t* data, size_t length)
{
    if (length > 0x1FFFFFFF)
        length = 0;
    m_View = nullptr;
    m_Buffer.assign(data, data + length);
    m_WriteBits = uint32_t(length * 8);
    m_ReadBits = 0;
}

bool NetBitStream::Reserve(uint32_t bits)
{
    // Summed in 64 bits so that it cannot wrap. With 10 bits written and 8 more wanted, (10 + 8 +
    // 7) / 8 = 3 bytes. The limit is tested before anything changes, so a refusal leaves the
    // stream as it was.
    const uint64_t bytes = (uint64_t(m_WriteBits) + bits + 7) / 8;
    if (bytes > m_ByteLimit)
        return false;
    if (m_View != nullptr)
    {
        m_Buffer.assign(m_View, m_View + GetNumberOfBytesUsed());
        m_View = nullptr;
    }
    // At least doubles, so that many small writes do not reallocate each time: 100 bytes grow to
    // 200 when 101 are needed, but to 500 when 500 are. The new bytes are zero, as the inline
    // writer needs.
    if (bytes > m_Buffer.size())
        m_Buffer.resize(bytes < 2 * m_Buffer.size() ? 2 * m_Buffer.size() : bytes, 0);
    return true;
}

bool NetBitStream::IgnoreBits(uint32_t bits)
{
    if (bits > GetNumberOfUnreadBits())
        return false;
    m_ReadBits += bits;
    return true;
}

void NetBitStream::Truncate(uint32_t bits)
{
    if (bits >= m_WriteBits)
        return;
    if (m_View != nullptr)
    {
        // The bytes behind a view are not ours to clear, so they are copied before the tail is
        // zeroed.
        m_Buffer.assign(m_View, m_View + GetNumberOfBytesUsed());
        m_View = nullptr;
    }
    // Bytes past the written end stay zero for the next write.
    const uint32_t usedBytes = GetNumberOfBytesUsed();
    const uint32_t keptBytes = (bits + 7) / 8;
    // Keeps the leading bits of the last byte. Cutting to 10 bits masks byte 1 with 0xC0, which
    // leaves its top two bits.
    if (bits % 8 != 0)
        m_Buffer[bits / 8] &= uint8_t(0xFF << (8 - bits % 8));
    for (uint32_t i = keptBytes; i < usedBytes; ++i)
        m_Buffer[i] = 0;
    m_WriteBits = bits;
    // The read position must not pass the written end, or the unsigned subtraction in
    // GetNumberOfUnreadBits would wrap.
    if (m_ReadBits > bits)
        m_ReadBits = bits;
}

// Takes the cases the inline writer passes on, such as a view, a full buffer or a field spanning
// nine bytes. Zero bits succeed and write nothing.
bool NetBitStream::WriteBitsSlow(uint64_t value, uint32_t bitCount)
{
    if (bitCount > 64 || !Reserve(bitCount))
        return false;
    uint8_t* data = m_Buffer.data();
    while (bitCount > 0)
    {
        const uint32_t used = m_WriteBits & 7;
        const uint32_t free = 8 - used;
        const uint32_t take = bitCount < free ? bitCount : free;
        // Takes the highest bits still unwritten, as many as fit in the current byte. A 10-bit
        // field starting at bit 5 puts its top 3 bits in that byte and its other 7 at the top of
        // the next. Bits of value above bitCount are masked off.
        const uint32_t chunk = uint32_t(value >> (bitCount - take)) & ((1u << take) - 1);
        uint8_t& byte = data[m_WriteBits >> 3];
        // Bytes past the written end are kept zero, so a fresh byte needs no clearing;
        // a partial one keeps its leading bits.
        byte = uint8_t(used == 0 ? chunk << (free - take) : byte | (chunk << (free - take)));
        m_WriteBits += take;
        bitCount -= take;
    }
    return true;
}

bool NetBitStream::ReadBitsMSB(uint64_t& value, uint32_t bitCount)
{
    if (bitCount > 64 || bitCount > GetNumberOfUnreadBits())
        return false;
    const uint8_t* data = GetData();
    uint64_t result = 0;
    // The position advances in a local and is stored at the end. Each round shifts the result up
    // by the bits taken, so the first bits read end up highest.
    uint32_t position = m_ReadBits;
    uint32_t remaining = bitCount;
    while (remaining > 0)
    {
        const uint32_t used = position & 7;
        const uint32_t available = 8 - used;
        const uint32_t take = remaining < available ? remaining : available;
        const uint32_t chunk = (uint32_t(data[position >> 3]) >> (available - take)) & ((1u << take) - 1);
        result = (result << take) | chunk;
        position += take;
        remaining -= take;
    }
    m_ReadBits = position;
    value = result;
    return true;
}

// Sends the low byte first. A 12-bit 0xABC goes out as 0xBC and then the four bits 0xA. Reserving
// the whole field up front means the pieces cannot fail halfway.
bool NetBitStream::WriteUnsigned(uint32_t value, uint32_t bitCount)
{
    if (bitCount > 32 || !Reserve(bitCount))
        return false;
    uint32_t wholeBytes = bitCount / 8;
    for (uint32_t i = 0; i < wholeBytes; ++i)
        WriteBitsMSB((value >> (8 * i)) & 0xFF, 8);
    // At 32 bits the rest is 0, so the shift below is at most 24.
    const uint32_t rest = bitCount % 8;
    if (rest != 0)
        WriteBitsMSB((value >> (8 * wholeBytes)) & ((1u << rest) - 1), rest);
    return true;
}

bool NetBitStream::ReadUnsigned(uint32_t& value, uint32_t bitCount)
{
    // The whole field is checked here, so the results of the reads below need no test.
    if (bitCount > 32 || bitCount > GetNumberOfUnreadBits())
        return false;
    uint32_t result = 0;
    uint64_t part = 0;
    const uint32_t wholeBytes = bitCount / 8;
    for (uint32_t i = 0; i < wholeBytes; ++i)
    {
        ReadBitsMSB(part, 8);
        result |= uint32_t(part) << (8 * i);
    }
    const uint32_t rest = bitCount % 8;
    if (rest != 0)
    {
        ReadBitsMSB(part, rest);
        result |= uint32_t(part) << (8 * wholeBytes);
    }
    value = result;
    return true;
}

bool NetBitStream::ReadBit(bool& value)
{
    // This reader and the fixed-width ones after it read into a local first, so a failed read
    // leaves the caller's value alone.
    uint64_t bit;
    if (!ReadBitsMSB(bit, 1))
        return false;
    value = bit != 0;
    return true;
}

bool NetBitStream::ReadUInt8(uint8_t& value)
{
    uint64_t read;
    if (!ReadBitsMSB(read, 8))
        return false;
    value = uint8_t(read);
    return true;
}

bool NetBitStream::ReadUInt16(uint16_t& value)
{
    uint64_t read;
    if (!ReadBitsMSB(read, 16))
        return false;
    value = uint16_t(read);
    return true;
}

bool NetBitStream::ReadInt32(int32_t& value)
{
    uint64_t read;
    if (!ReadBitsMSB(read, 32))
        return false;
    value = int32_t(uint32_t(read));
    return true;
}

bool NetBitStream::ReadUInt32(uint32_t& value)
{
    uint64_t read;
    if (!ReadBitsMSB(read, 32))
        return false;
    value = uint32_t(read);
    return true;
}

bool NetBitStream::WriteFloat(float value)
{
    uint32_t bits;
    // Sends the bit pattern itself, so ReadFloat restores the same bits, including negative zero.
    memcpy(&bits, &value, sizeof(bits));
    return WriteBitsMSB(bits, 32);
}

bool NetBitStream::ReadFloat(float& value)
{
    uint64_t read;
    if (!ReadBitsMSB(read, 32))
        return false;
    const uint32_t bits = uint32_t(read);
    memcpy(&value, &bits, sizeof(value));
    return true;
}

bool NetBitStream::ReadUInt64(uint64_t& value)
{
    return ReadBitsMSB(value, 64);
}

bool NetBitStream::WriteBytes(const void* data, size_t length)
{
    // The length test comes first because length * 8 must fit 32 bits before it is passed to
    // Reserve.
    if (length > 0x1FFFFFFF || !Reserve(uint32_t(length * 8)))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if ((m_WriteBits & 7) == 0)
    {
        // An empty write may come with a null pointer, which memcpy does not allow even for zero
        // bytes.
        if (length != 0)
            memcpy(m_Buffer.data() + (m_WriteBits >> 3), bytes, length);
        m_WriteBits += uint32_t(length * 8);
        return true;
    }
    // Off a byte boundary, each byte is split across two buffer bytes.
    for (size_t i = 0; i < length; ++i)
        WriteBitsMSB(bytes[i], 8);
    return true;
}

bool NetBitStream::ReadBytes(void* data, size_t length)
{
    // Dividing the unread bits, rather than multiplying the length, keeps a huge length from
    // overflowing the test.
    if (length > GetNumberOfUnreadBits() / 8)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    if ((m_ReadBits & 7) == 0)
    {
        if (length != 0)
            memcpy(bytes, GetData() + (m_ReadBits >> 3), length);
        m_ReadBits += uint32_t(length * 8);
        return true;
    }
    uint64_t byte;
    for (size_t i = 0; i < length; ++i)
    {
        ReadBitsMSB(byte, 8);
        bytes[i] = uint8_t(byte);
    }
    return true;
}

bool NetBitStream::WriteBitsFrom(const uint8_t* data, uint32_t bitCount)
{
    if (!Reserve(bitCount))
        return false;
    WriteBytes(data, bitCount / 8);
    const uint32_t rest = bitCount % 8;
    // The leftover bits sit at the top of the next source byte. For 11 bits, one byte is copied
    // whole and data[1] >> 5 supplies the last 3.
    if (rest != 0)
        WriteBitsMSB(data[bitCount / 8] >> (8 - rest), rest);
    return true;
}

bool NetBitStream::WriteString(const std::string& text)
{
    // Reserves the 16-bit count and the text together, so a string that does not fit leaves no
    // stray count behind.
    if (text.size() > kMaximumStringBytes || !Reserve(uint32_t(16 + text.size() * 8)))
        return false;
    WriteUInt16(uint16_t(text.size()));
    WriteBytes(text.data(), text.size());
    return true;
}

bool NetBitStream::ReadString(std::string& text)
{
    const uint32_t start = m_ReadBits;
    uint16_t length;
    if (!ReadUInt16(length))
        return false;
    // The count comes from the data, so it is checked against the bytes left before memory is
    // allocated for it.
    if (length > kMaximumStringBytes || length > GetNumberOfUnreadBits() / 8)
    {
        // Goes back before the count, so a failed read leaves the position where it was.
        m_ReadBits = start;
        return false;
    }
    std::string read(length, '\0');
    ReadBytes(read.data(), length);
    text.swap(read);
    return true;
}
