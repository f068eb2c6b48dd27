/*
 * Implements the kit interface without any state: creation calls return null, counts and sizes are
 * zero, and the release and attach calls do nothing.
 */
#pragma once
#include "Kits/Occlusion/OcclusionKit.h"

namespace Occlusion
{
// Rejects all data, so no query is ever made and cameras cull by their planes.
class NullKit : public Kit
{
public:
    // Null is the interface's answer for invalid data, given here even for well-formed bytes;
    // nothing is allocated, so ReleaseData has nothing to free.
    Data* LoadData(const uint8_t* bytes, size_t size) override { return nullptr; }
    void ReleaseData(Data* data) override {}
    size_t GetDataSize(const Data& data) const override { return 0; }
    const uint8_t* GetDataBytes(const Data& data) const override { return nullptr; }
    int GetObjectCount(const Data& data) const override { return 0; }
    // With an object count of 0 no index is valid, so whatever is passed gets -1.
    int GetObjectUserID(const Data& data, int object) const override { return -1; }
    int GetGateCount(const Data& data) const override { return 0; }
    int GetGateUserID(const Data& data, int gate) const override { return -1; }
    size_t GetGateStateSize(const Data& data) const override { return 0; }
    bool IsExactList(const Data& data) const override { return false; }
    Query* CreateQuery(void* block, size_t blockSize, const Data& data) override { return nullptr; }
    void DestroyQuery(Query* query) override {}
    void SetGateOpen(GateStates& gates, int gate, bool open) override {}
    void AttachGateStates(Query& query, const GateStates* gates) override {}
    Buffer* CreateBuffer(void* block, size_t blockSize) override { return nullptr; }
    void AttachBuffer(Query& query, Buffer* buffer) override {}
    // Resets only the count: a list arriving with count 7 leaves with 0, its indices untouched.
    void QueryPortalVisibility(Query& query, uint32_t mode, ObjectList& list, const CameraSetup& camera) override { list.count = 0; }
    // True is the conservative answer: a caller that skips boxes on false skips none.
    bool IsBoxVisible(const Buffer& buffer, const float minimum[3], const float maximum[3]) const override { return true; }
};
}
