/*
 * Works out who owns a view ID from the batch its number falls in. A server fills the owner list
 * through AssignBatchTo and a client the received list through AddReceivedBatch; once a batch has
 * been received, lookups answer from the client's side. Reset drops all batches, since their
 * indices mean nothing under another batch size.
 */
#include "Runtime/Network/ViewIDBatchAllocator.h"

#include <algorithm>

void ViewIDBatchAllocator::Reset(uint32_t batchSize, uint32_t minimumAvailable, NetworkPlayer serverPlayer, NetworkPlayer clientPlayer)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayer = serverPlayer;
    m_ClientPlayer = clientPlayer;
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableRanges.clear();
    m_RequestedBatches = 0;
}

NetworkPlayer ViewIDBatchAllocator::FindBatchOwner(const NetworkViewID& id) const
{
    if (id.m_Type == NetworkViewID::kSceneType)
        return m_ServerPlayer;
    // Batches of no IDs own nothing.
    if (m_BatchSize == 0)
        return -1;
    // With batches of 50, ID 120 falls in batch 2, which covers 100 to 149.
    const uint32_t index = id.m_ID / m_BatchSize;
    if (m_ReceivedBatches.empty())
        return index < m_BatchOwners.size() ? NetworkPlayer(m_BatchOwners[index]) : -1;
    const bool received = std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), index) != m_ReceivedBatches.end();
    return received ? m_ClientPlayer : m_ServerPlayer;
}

bool ViewIDBatchAllocator::BatchFitsIDSpace(uint64_t batchIndex) const
{
    // With batches of 50, index 10737417 is the last to fit. The 64-bit index keeps the product
    // from wrapping.
    return (batchIndex + 1) * m_BatchSize <= uint64_t(NetworkViewID::kMaximumAllocatedID) + 1;
}

int32_t ViewIDBatchAllocator::AssignBatchTo(NetworkPlayer player)
{
    const uint64_t index = m_BatchOwners.size();
    if (!BatchFitsIDSpace(index))
        return -1;
    m_BatchOwners.push_back(uint32_t(player));
    return int32_t(index);
}

bool ViewIDBatchAllocator::AddReceivedBatch(uint32_t batchIndex)
{
    if (!BatchFitsIDSpace(batchIndex))
        return false;
    m_ReceivedBatches.push_back(batchIndex);
    // The fit test above bounds this product, so it cannot overflow 32 bits.
    m_AvailableRanges.push_back(Range{batchIndex * m_BatchSize, m_BatchSize});
    return true;
}
