/*
 * Sorts indices into the key array, never the keys themselves, one key byte per pass. A single
 * sweep counts the values of all four bytes, then a check returns early if the present ranks
 * already order the keys. Otherwise each useful pass scatters m_Ranks into m_Scratch and swaps the
 * two. The ranks outlive the call, so a later sort of the same count starts from them.
 */
#include "Runtime/Filters/Mesh/RankSorter.h"
#include <cstring>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"

RankSorter::~RankSorter()
{
    CORVID_FREE(kMemGeometry, m_Ranks);
    CORVID_FREE(kMemGeometry, m_Scratch);
}

void RankSorter::ResetRanks(uint32_t count)
{
    if (count > m_Capacity)
    {
        // The old ranks are dropped uncopied because the loop below rewrites them all.
        CORVID_FREE(kMemGeometry, m_Ranks);
        CORVID_FREE(kMemGeometry, m_Scratch);
        m_Ranks = static_cast<uint32_t*>(CORVID_MALLOC(kMemGeometry, size_t(count) * sizeof(uint32_t)));
        m_Scratch = static_cast<uint32_t*>(CORVID_MALLOC(kMemGeometry, size_t(count) * sizeof(uint32_t)));
        m_Capacity = count;
    }
    for (uint32_t i = 0; i < count; ++i)
        m_Ranks[i] = i;
    m_RankCount = count;
}

bool RankSorter::AreInRankOrder(const uint32_t* keys, uint32_t count, bool signedKeys) const
{
    for (uint32_t i = 1; i < count; ++i)
    {
        const uint32_t a = keys[m_Ranks[i - 1]];
        const uint32_t b = keys[m_Ranks[i]];
        // Equal neighbours count as ordered, so ties keep the order they came with.
        if (signedKeys ? int32_t(a) > int32_t(b) : a > b)
            return false;
    }
    return true;
}

void RankSorter::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    m_LastPassCount = 0;
    // Ranks of another count are no permutation of these keys: start afresh.
    if (count > m_Capacity || count != m_RankCount)
        ResetRanks(count);

    memset(m_Histogram, 0, sizeof(m_Histogram));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = keys[i];
        ++m_Histogram[key & 0xff];
        ++m_Histogram[256 + ((key >> 8) & 0xff)];
        ++m_Histogram[512 + ((key >> 16) & 0xff)];
        ++m_Histogram[768 + (key >> 24)];
    }
    // An empty input also leaves here, before keys[0] is read below.
    if (AreInRankOrder(keys, count, signedKeys))
        return;

    uint32_t negativeCount = 0;
    if (signedKeys)
    {
        for (int b = 128; b < 256; ++b)
            negativeCount += m_Histogram[768 + b];
    }

    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* histogram = m_Histogram + pass * 256;
        const uint32_t firstKeyByte = (keys[0] >> (pass * 8)) & 0xff;
        // Every key has the same byte here: the pass would not move anything.
        if (histogram[firstKeyByte] == count)
            continue;

        if (signedKeys && pass == 3)
        {
            // Top bytes 128 to 255 belong to negative keys, which go first. For 5, -1, 3
            // negativeCount is 1, so byte 0xff starts at slot 0 and byte 0 at slot 1.
            m_Offsets[0] = negativeCount;
            for (int b = 1; b < 128; ++b)
                m_Offsets[b] = m_Offsets[b - 1] + histogram[b - 1];
            m_Offsets[128] = 0;
            for (int b = 129; b < 256; ++b)
                m_Offsets[b] = m_Offsets[b - 1] + histogram[b - 1];
        }
        else
        {
            m_Offsets[0] = 0;
            for (int b = 1; b < 256; ++b)
                m_Offsets[b] = m_Offsets[b - 1] + histogram[b - 1];
        }
        // Walking the ranks in their present order keeps keys with equal bytes as the earlier
        // passes left them; otherwise the lower bytes' order would be lost.
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t rank = m_Ranks[i];
            m_Scratch[m_Offsets[(keys[rank] >> (pass * 8)) & 0xff]++] = rank;
        }
        std::swap(m_Ranks, m_Scratch);
        ++m_LastPassCount;
    }
}
