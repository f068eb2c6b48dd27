#pragma once
#include <cstdint>

// Stable least-significant-byte-first radix sort of 32-bit keys that answers a
// permutation (ranks). The ranks of one call are the starting order of the
// next call of the same count, so sorting by several keys in turn, least
// significant key first, orders by all of them.
class RankSorter
{
public:
    RankSorter() = default;
    ~RankSorter();
    RankSorter(const RankSorter&) = delete;
    RankSorter& operator=(const RankSorter&) = delete;

    // signedKeys: the keys compare as SInt32.
    void Sort(const uint32_t* keys, uint32_t count, bool signedKeys);
    // Indices of the keys in sorted order.
    const uint32_t* GetRanks() const { return m_Ranks; }
    // How many byte passes the last call ran (0 when the keys were already in order).
    int GetLastPassCount() const { return m_LastPassCount; }

private:
    void ResetRanks(uint32_t count);
    bool AreInRankOrder(const uint32_t* keys, uint32_t count, bool signedKeys) const;

    uint32_t m_Histogram[4 * 256];
    uint32_t m_Offsets[256];
    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Scratch = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_RankCount = 0;
    int m_LastPassCount = 0;
};
