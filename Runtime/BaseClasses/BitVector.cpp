#include "Runtime/BaseClasses/BitVector.h"

void BitVector::Resize(size_t bitCount, bool value)
{
    size_t oldCount = m_BitCount;
    m_Words.resize((bitCount + 31) / 32, value ? ~0u : 0u);
    m_BitCount = bitCount;
    // Bits of the old last word past its count were clear; give them the new value.
    for (size_t bit = oldCount; bit < bitCount && (bit & 31) != 0; ++bit)
        Set(bit, value);
    if ((bitCount & 31) != 0)
        m_Words.back() &= (1u << (bitCount & 31)) - 1u;
}
