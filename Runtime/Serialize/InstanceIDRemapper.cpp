/*
 * Hands out even-stepped instance IDs for places in data files and maps them back. Ordinary places
 * get an entry in both maps, while a preallocated range is computed from its start without
 * entries. Both kinds draw on the same highest-ID counter, which keeps them apart.
 */
#include "Runtime/Serialize/InstanceIDRemapper.h"
#include "Runtime/Utilities/LogAssert.h"

InstanceID InstanceIDRemapper::FileAndLocalIDToInstanceID(int32_t streamIndex, int32_t localID)
{
    if (streamIndex == -1)
        return kInstanceIDNone;
    // Local IDs outside the range get entries, so they cannot meet IDs handed out later.
    if (m_PreallocatedStream == streamIndex && localID >= 0 && localID <= m_PreallocatedMaxLocalID)
        return m_PreallocatedStart + 2 * localID;

    const FileAndLocalID place{streamIndex, localID};
    auto found = m_PlaceToID.find(place);
    if (found != m_PlaceToID.end())
        return found->second;
    // Tested before adding, so the counter cannot overflow: 2147483644 still yields 2147483646,
    // and after that new places get 0.
    if (m_HighestInstanceID > kLastInstanceID - 2)
    {
        ReportIDSpaceUsedUp();
        return kInstanceIDNone;
    }
    m_HighestInstanceID += 2;
    m_PlaceToID.emplace(place, m_HighestInstanceID);
    m_IDToPlace.emplace(m_HighestInstanceID, place);
    return m_HighestInstanceID;
}

bool InstanceIDRemapper::InstanceIDToFileAndLocalID(InstanceID instanceID, FileAndLocalID& place) const
{
    // With a range starting at 102, local ID 5 has instance ID 112, and (112 - 102) / 2 gives 5
    // back.
    if (IsInPreallocatedRange(instanceID))
    {
        place = FileAndLocalID{m_PreallocatedStream, (instanceID - m_PreallocatedStart) / 2};
        return true;
    }
    auto found = m_IDToPlace.find(instanceID);
    if (found == m_IDToPlace.end())
        return false;
    place = found->second;
    return true;
}

// Both maps must lose the pair together. IDs of a range have no entry and are left alone.
void InstanceIDRemapper::RemoveInstanceID(InstanceID instanceID)
{
    auto found = m_IDToPlace.find(instanceID);
    if (found == m_IDToPlace.end())
        return;
    m_PlaceToID.erase(found->second);
    m_IDToPlace.erase(found);
}

bool InstanceIDRemapper::BeginPreallocatedRange(int32_t streamIndex, int32_t maxLocalID)
{
    // Computed in 64 bits so the limit check sees the true end. With the highest ID at 100 and
    // maxLocalID 3, the range is 102 to 108 and the next new place gets 110.
    const int64_t start = int64_t(m_HighestInstanceID) + 2;
    const int64_t end = start + 2 * int64_t(maxLocalID);
    // A range takes its IDs for good: one stray huge local ID must not use up the ID space.
    if (maxLocalID < 0 || maxLocalID > kMaxPreallocatedLocalID || end > kLastInstanceID - 2)
        return false;
    m_PreallocatedStart = InstanceID(start);
    m_PreallocatedEnd = InstanceID(end);
    m_PreallocatedStream = streamIndex;
    m_PreallocatedMaxLocalID = maxLocalID;
    m_HighestInstanceID = m_PreallocatedEnd;
    return true;
}

// The counter stays past the range, so ending it does not free its IDs for new places.
void InstanceIDRemapper::EndPreallocatedRange()
{
    m_PreallocatedStart = 0;
    m_PreallocatedEnd = 0;
    m_PreallocatedStream = -1;
    m_PreallocatedMaxLocalID = 0;
}

void InstanceIDRemapper::ReportIDSpaceUsedUp()
{
    if (m_ReportedIDSpaceUsedUp)
        return;
    m_ReportedIDSpaceUsedUp = true;
    ReportLogMessage("All instance IDs for objects in data files are used up: no more objects can be loaded.", 0,
        "Runtime/Serialize/PersistentManager", __LINE__, kLogModeError, 0);
}
