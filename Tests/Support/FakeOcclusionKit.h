/*
 * Replaces the occlusion library with answers a test sets in public fields, and records the calls
 * made to it. Data blocks live on the heap and keep a copy of their bytes, while queries and
 * buffers are built inside memory the caller supplies. A query only remembers which gate states
 * and buffer were attached; running it copies the scripted list out and notes the mode, the camera
 * and whether both attachments were present. The user IDs belong to the kit, not to a data block,
 * so all loaded data reports the same objects and gates.
 */
#pragma once
#include <functional>
#include <new>
#include <vector>
#include "Kits/Occlusion/OcclusionKit.h"

// A scripted visibility library: the test sets the objects' and gates' user IDs,
// the list each query answers, the exact-list flag and the box answers, and reads
// back what the registry asked of it. Empty bytes are no valid data.
class FakeOcclusionKit : public Occlusion::Kit
{
public:
    FakeOcclusionKit() { Occlusion::SetKit(this); }
    ~FakeOcclusionKit() override { Occlusion::SetKit(nullptr); }

    Occlusion::Data* LoadData(const uint8_t* bytes, size_t size) override
    {
        if (size == 0)
            return nullptr;
        ++liveData;
        return new FakeData(bytes, size);
    }
    void ReleaseData(Occlusion::Data* data) override
    {
        // Null is accepted and leaves the count alone.
        if (data != nullptr)
            --liveData;
        delete data;
    }
    size_t GetDataSize(const Occlusion::Data& data) const override { return static_cast<const FakeData&>(data).bytes.size(); }
    const uint8_t* GetDataBytes(const Occlusion::Data& data) const override { return static_cast<const FakeData&>(data).bytes.data(); }
    int GetObjectCount(const Occlusion::Data& data) const override { return int(objectUserIDs.size()); }
    // The index is not checked, so it must lie from 0 up to the object count less one; the gate
    // lookup below has the same rule.
    int GetObjectUserID(const Occlusion::Data& data, int object) const override { return objectUserIDs[object]; }
    int GetGateCount(const Occlusion::Data& data) const override { return int(gateUserIDs.size()); }
    int GetGateUserID(const Occlusion::Data& data, int gate) const override { return gateUserIDs[gate]; }
    // One bit per gate, rounded up to whole 32-bit words and given in bytes: 0 gates need 0, 1 to
    // 32 need 4, and 33 need 8.
    size_t GetGateStateSize(const Occlusion::Data& data) const override { return (gateUserIDs.size() + 31) / 32 * 4; }
    bool IsExactList(const Occlusion::Data& data) const override { return exactList; }

    Occlusion::Query* CreateQuery(void* block, size_t blockSize, const Occlusion::Data& data) override
    {
        // A refused or too small block gives null and is not counted as a live query.
        if (refuseQuery || blockSize < sizeof(FakeQuery))
            return nullptr;
        ++liveQueries;
        // Placement new: the block stays the caller's, must be suitably aligned and has to outlive
        // the query.
        return new (block) FakeQuery();
    }
    void DestroyQuery(Occlusion::Query* query) override
    {
        if (query == nullptr)
            return;
        --liveQueries;
        // Runs the destructor only, since the memory was never allocated here.
        query->~Query();
    }
    void SetGateOpen(Occlusion::GateStates& gates, int gate, bool open) override
    {
        // Gate 10 is bit 2 of byte 1, mask 4. Opening sets that bit and closing clears it, leaving
        // the other seven gates of the byte as they were.
        const uint8_t bit = uint8_t(1U << (gate % 8));
        gates.bytes[gate / 8] = open ? uint8_t(gates.bytes[gate / 8] | bit) : uint8_t(gates.bytes[gate / 8] & ~bit);
        // The readable mirror grows on demand: setting gate 10 first makes eleven entries, with
        // the skipped ones false.
        if (gateOpen.size() <= size_t(gate))
            gateOpen.resize(gate + 1, false);
        gateOpen[gate] = open;
    }
    void AttachGateStates(Occlusion::Query& query, const Occlusion::GateStates* gates) override { static_cast<FakeQuery&>(query).gates = gates; }
    Occlusion::Buffer* CreateBuffer(void* block, size_t blockSize) override { return new (block) FakeBuffer(); }
    void AttachBuffer(Occlusion::Query& query, Occlusion::Buffer* buffer) override { static_cast<FakeQuery&>(query).buffer = buffer; }
    void QueryPortalVisibility(Occlusion::Query& query, uint32_t mode, Occlusion::ObjectList& list, const Occlusion::CameraSetup& camera) override
    {
        ++queriesRun;
        lastMode = mode;
        lastCamera = camera;
        queryHadBuffer = static_cast<FakeQuery&>(query).buffer != nullptr;
        queryHadGates = static_cast<FakeQuery&>(query).gates != nullptr;
        // Any earlier content of the list is overwritten. With five scripted indices and a
        // capacity of three, the first three are written, count ends at 3 and the rest are
        // dropped.
        list.count = 0;
        for (int32_t index : visibleObjects)
            if (list.count < list.capacity)
                list.indices[list.count++] = index;
    }
    bool IsBoxVisible(const Occlusion::Buffer& buffer, const float minimum[3], const float maximum[3]) const override
    {
        return boxVisible(minimum, maximum);
    }

    std::vector<int> objectUserIDs;
    std::vector<int> gateUserIDs;
    std::vector<int32_t> visibleObjects;
    bool exactList = false;
    bool refuseQuery = false;
    // Finds every box visible until a test assigns its own function, which must not be empty when
    // called.
    std::function<bool(const float*, const float*)> boxVisible = [](const float*, const float*) { return true; };

    std::vector<bool> gateOpen;
    int liveData = 0;
    int liveQueries = 0;
    int queriesRun = 0;
    uint32_t lastMode = 0;
    bool queryHadBuffer = false;
    bool queryHadGates = false;
    Occlusion::CameraSetup lastCamera;

private:
    class FakeData : public Occlusion::Data
    {
    public:
        // Copies the bytes, so the caller may free its own after loading.
        FakeData(const uint8_t* data, size_t size) : bytes(data, data + size) {}
        std::vector<uint8_t> bytes;
    };
    class FakeQuery : public Occlusion::Query
    {
    public:
        const Occlusion::GateStates* gates = nullptr;
        Occlusion::Buffer* buffer = nullptr;
    };
    class FakeBuffer : public Occlusion::Buffer
    {
    };
};
