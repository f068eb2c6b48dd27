#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/InstanceID.h"

// The two-way map between an object's place in a data file (stream index,
// local ID) and its positive instance ID. During a bulk load a preallocated
// range maps one stream's local IDs arithmetically, without entries.
class InstanceIDRemapper
{
public:
    struct FileAndLocalID
    {
        int32_t streamIndex;
        int32_t localID;
        bool operator<(const FileAndLocalID& other) const
        {
            return streamIndex != other.streamIndex ? streamIndex < other.streamIndex : localID < other.localID;
        }
    };

    // IDs of data-file objects are positive; the counter never passes this.
    static constexpr InstanceID kLastInstanceID = INT32_MAX;
    // Larger local IDs in a bulk load get entries instead of a range.
    static constexpr int32_t kMaxPreallocatedLocalID = 1 << 24;

    // -1 gives 0; new places get the next ID, in steps of 2. Once the IDs are
    // used up this is reported and new places get 0.
    InstanceID FileAndLocalIDToInstanceID(int32_t streamIndex, int32_t localID);
    bool InstanceIDToFileAndLocalID(InstanceID instanceID, FileAndLocalID& place) const;
    void RemoveInstanceID(InstanceID instanceID);

    InstanceID GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(InstanceID highest) { m_HighestInstanceID = highest; }

    // Starts a range after the highest ID for the stream's local IDs 0 to maxLocalID; false
    // (and no range) when it would leave the positive IDs.
    bool BeginPreallocatedRange(int32_t streamIndex, int32_t maxLocalID);
    InstanceID GetPreallocatedStart() const { return m_PreallocatedStart; }
    void EndPreallocatedRange();
    bool IsInPreallocatedRange(InstanceID instanceID) const
    {
        return m_PreallocatedStream != -1 && instanceID >= m_PreallocatedStart && instanceID <= m_PreallocatedEnd;
    }

private:
    void ReportIDSpaceUsedUp();

    typedef STLAllocator<std::pair<const FileAndLocalID, InstanceID>, kMemPoolAllocIndex> PlaceAllocator;
    typedef STLAllocator<std::pair<const InstanceID, FileAndLocalID>, kMemPoolAllocIndex> IDAllocator;

    std::map<FileAndLocalID, InstanceID, std::less<FileAndLocalID>, PlaceAllocator> m_PlaceToID;
    std::map<InstanceID, FileAndLocalID, std::less<InstanceID>, IDAllocator> m_IDToPlace;
    InstanceID m_HighestInstanceID = 0;
    InstanceID m_PreallocatedStart = 0;
    InstanceID m_PreallocatedEnd = 0;
    int32_t m_PreallocatedStream = -1;
    int32_t m_PreallocatedMaxLocalID = 0;
    bool m_ReportedIDSpaceUsedUp = false;
};
