#pragma once
#include <cstdint>

// A layer mask stored as its own record, as the data files have it.
struct BitFieldRecord
{
    uint32_t m_Bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32", 0x400001); }
};
