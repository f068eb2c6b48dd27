#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A fixed run of bits in 32-bit words; bit i sits in word i / 32 at position i % 32.
// Bits past the bit count in the last word stay clear.
class BitVector
{
public:
    size_t Size() const { return m_BitCount; }
    size_t WordCount() const { return m_Words.size(); }

    // Keeps existing bits; new bits take the given value.
    void Resize(size_t bitCount, bool value = false);
    void Clear() { m_Words.clear(); m_BitCount = 0; }
    const uint32_t* Words() const { return m_Words.data(); }

    bool Test(size_t bit) const { return (m_Words[bit >> 5] >> (bit & 31)) & 1u; }
    void Set(size_t bit, bool value)
    {
        uint32_t mask = 1u << (bit & 31);
        if (value)
            m_Words[bit >> 5] |= mask;
        else
            m_Words[bit >> 5] &= ~mask;
    }

private:
    std::vector<uint32_t> m_Words;
    size_t m_BitCount = 0;
};
