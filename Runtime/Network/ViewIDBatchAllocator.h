#pragma once
#include <cstdint>
#include <vector>

#include "Runtime/Network/NetworkViewID.h"

typedef int32_t NetworkPlayer;

// Records which player owns which batch of allocated view IDs: the server
// keeps the owner of every batch it handed out, a client the batches it got.
// Batch b covers the IDs b x batch size to (b + 1) x batch size - 1.
class ViewIDBatchAllocator
{
public:
    struct Range
    {
        uint32_t first;
        uint32_t count;
    };

    ViewIDBatchAllocator() { Reset(50, 100, 0, -1); }

    void Reset(uint32_t batchSize, uint32_t minimumAvailable, NetworkPlayer serverPlayer, NetworkPlayer clientPlayer);

    // Scene IDs belong to the server; -1 for a batch nobody owns.
    NetworkPlayer FindBatchOwner(const NetworkViewID& id) const;
    // The new batch's index, or -1 when its IDs would pass the largest
    // allocated ID the compact form carries.
    int32_t AssignBatchTo(NetworkPlayer player);
    // False, and nothing recorded, for a batch past the largest allocated ID.
    bool AddReceivedBatch(uint32_t batchIndex);

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    int32_t GetRequestedBatches() const { return m_RequestedBatches; }
    void SetRequestedBatches(int32_t count) { m_RequestedBatches = count; }
    const std::vector<Range>& GetAvailableRanges() const { return m_AvailableRanges; }

private:
    bool BatchFitsIDSpace(uint64_t batchIndex) const;

    std::vector<uint32_t> m_BatchOwners;
    std::vector<uint32_t> m_ReceivedBatches;
    std::vector<Range> m_AvailableRanges;
    uint32_t m_BatchSize;
    uint32_t m_MinimumAvailable;
    int32_t m_RequestedBatches;
    NetworkPlayer m_ClientPlayer;
    NetworkPlayer m_ServerPlayer;
};
