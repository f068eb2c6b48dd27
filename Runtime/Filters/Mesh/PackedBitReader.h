#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

// Reads values of 1 to 32 bits packed least significant bit first. A read takes
// the 8 bytes from its first byte on where they lie inside the data and
// gathers the few bytes it needs near the end.
class PackedBitReader
{
public:
    PackedBitReader(const std::vector<uint8_t>& data, uint64_t position)
        : m_Bytes(data.data()), m_Size(data.size()), m_Position(position) {}

    uint32_t Read(int bits);

    // `count` values of `bits` each (0 to 32) into `out`, eight at a time with
    // fixed offsets wherever the data allows. A value is cast to T, as a 16-bit
    // index keeps its low 16 bits.
    template<class T>
    void ReadValues(int bits, T* out, uint64_t count);
    // The same, answering the largest value read (0 for none).
    uint16_t ReadValuesFindingLargest(int bits, uint16_t* out, uint64_t count);

private:
    template<bool FindLargest, class T>
    T Unpack(int bits, T* out, uint64_t count);

    // How many of the next `count` reads of `bits` each find their 8-byte window inside the data.
    uint64_t ReadsInWindow(int bits, uint64_t count) const;

    uint32_t ReadInWindow(int bits)
    {
        uint64_t window;
        memcpy(&window, m_Bytes + (m_Position >> 3), sizeof(window));
        const uint32_t value = uint32_t((window >> (m_Position & 7)) & ((uint64_t(1) << bits) - 1));
        m_Position += uint64_t(bits);
        return value;
    }

    const uint8_t* m_Bytes;
    size_t m_Size;
    uint64_t m_Position;
};

extern template void PackedBitReader::ReadValues<uint16_t>(int, uint16_t*, uint64_t);
extern template void PackedBitReader::ReadValues<uint32_t>(int, uint32_t*, uint64_t);
extern template void PackedBitReader::ReadValues<int32_t>(int, int32_t*, uint64_t);
