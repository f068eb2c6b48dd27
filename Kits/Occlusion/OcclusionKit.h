#pragma once
#include <cstddef>
#include <cstdint>

namespace Occlusion
{
// Precomputed visibility data; the kit keeps its own copy of the bytes.
class Data
{
public:
    virtual ~Data() = default;
};

// A visibility query bound to one data object, living in a block the caller owns.
class Query
{
public:
    virtual ~Query() = default;
};

// What a query found visible for one camera, living in a block the caller owns.
class Buffer
{
public:
    virtual ~Buffer() = default;
};

enum
{
    kQueryBlockSize = 0x1D000,
    kBufferBlockSize = 0x8800,
    kMaxExtraPlanes = 4
};

// The caller's gate bytes: one bit per gate, padded to whole 32-bit words.
struct GateStates
{
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Planes keep points with dot(normal, p) + d >= 0; each is normal x, y, z and d.
struct CameraSetup
{
    float extraPlanes[kMaxExtraPlanes][4] = {};
    int extraPlaneCount = 0;
    float worldToClip[16] = {};
    float eye[3] = {};
};

// Room for the query's answer: object indices, at most `capacity` of them.
struct ObjectList
{
    int32_t* indices = nullptr;
    int capacity = 0;
    int count = 0;
};

// The operations a level's renderer registry needs of a visibility library.
class Kit
{
public:
    virtual ~Kit() = default;

    // Null when the bytes are no valid data.
    virtual Data* LoadData(const uint8_t* bytes, size_t size) = 0;
    virtual void ReleaseData(Data* data) = 0;
    virtual size_t GetDataSize(const Data& data) const = 0;
    // The kit's copy of the bytes, GetDataSize of them, for writing the data back.
    virtual const uint8_t* GetDataBytes(const Data& data) const = 0;
    virtual int GetObjectCount(const Data& data) const = 0;
    virtual int GetObjectUserID(const Data& data, int object) const = 0;
    virtual int GetGateCount(const Data& data) const = 0;
    virtual int GetGateUserID(const Data& data, int gate) const = 0;
    virtual size_t GetGateStateSize(const Data& data) const = 0;
    // When set, the listed objects need no further frustum test.
    virtual bool IsExactList(const Data& data) const = 0;

    // Null when the block cannot hold a query; destroying leaves the block to the caller.
    virtual Query* CreateQuery(void* block, size_t blockSize, const Data& data) = 0;
    virtual void DestroyQuery(Query* query) = 0;
    virtual void SetGateOpen(GateStates& gates, int gate, bool open) = 0;
    // Null detaches.
    virtual void AttachGateStates(Query& query, const GateStates* gates) = 0;
    virtual Buffer* CreateBuffer(void* block, size_t blockSize) = 0;
    // Null detaches; the query fills an attached buffer.
    virtual void AttachBuffer(Query& query, Buffer* buffer) = 0;
    // Fills `list` with the objects possibly visible from the camera.
    virtual void QueryPortalVisibility(Query& query, uint32_t mode, ObjectList& list, const CameraSetup& camera) = 0;
    // True when the box may be visible to the camera the buffer was filled for.
    virtual bool IsBoxVisible(const Buffer& buffer, const float minimum[3], const float maximum[3]) const = 0;
};

// The null kit unless another one is installed; null installs the null kit again.
Kit& GetKit();
void SetKit(Kit* kit);
}
