/*
 * Joins several meshes into one draw, and runs mesh skinning jobs. A static batch gathers the
 * indices of its meshes in one shared buffer and draws them from a VBO under one matrix. A dynamic
 * batch also moves the vertices by each mesh's matrix on the CPU into a chunk of the DynamicVBO,
 * so it draws under the identity matrix. Both go through begin, add and end, with the progress
 * kept in file-level state and the add and end calls doing nothing while no batch is open.
 * Skinning jobs run at once inside SkinMesh.
 */
#include "Runtime/GfxDevice/DrawBatching.h"
#include <algorithm>
#include <cstring>
#include "External/hueform/ChannelAssigns.h"
#include "Platform/PlatformClock.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/Filters/Mesh/TransformVerticesStrided.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// Batches are begun, filled and ended within one draw on the main thread; the
// states are the process's.
struct StaticBatchState
{
    bool inBatch = false;
    uint64_t startTime = 0;
    ChannelAssigns channels;
    uint32_t indexCount = 0;
    uint32_t vertexTotal = 0;
    uint32_t meshCount = 0;
    bool strips = false;
    uint32_t lowestFirstVertex = 0xFFFFFFFFu;
    uint32_t highestEndVertex = 0;
    // Kept for the life of the process once made.
    uint16_t* indices = nullptr;
};

struct DynamicBatchState
{
    bool inBatch = false;
    uint64_t startTime = 0;
    ChannelAssigns channels;
    uint32_t channelMask = 0;
    int32_t stride = 0;
    uint32_t requestedVertices = 0;
    uint32_t requestedIndices = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t meshCount = 0;
    bool strips = false;
    // Write positions, not the chunk's start: both move past each mesh as it is added.
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
};

struct SkinJobRecord
{
    SkinMeshJob job;
    VBO* target;
};

struct SkinningState
{
    dynamic_array<SkinJobRecord> jobs{kMemSkinning};
    bool inSkinning = false;
};

StaticBatchState s_StaticBatch;
DynamicBatchState s_DynamicBatch;
SkinningState s_Skinning;

void AddBatchStats(FrameDrawStats& stats, uint32_t meshCount, uint32_t indexCount, bool strips, uint32_t vertices, uint64_t startTime)
{
    stats.batches += 1;
    stats.batchedDrawCalls += int32_t(meshCount);
    stats.batchedTriangles += PrimitiveCountFromIndices(int(indexCount), strips);
    stats.batchedVertices += int32_t(vertices);
    stats.batchTime += int64_t(PlatformGetTickCount() - startTime);
}

// The indices a mesh adds to a batch, joins and padding included.
uint32_t BatchIndexCount(uint32_t count, bool strips, bool joined)
{
    if (!strips)
        return count;
    // A strip of 5 needs 6 places when first and 8 when joined to an earlier one. The sum is even
    // for any strip, so the next strip starts at an even position and its triangles keep their
    // facing.
    return count + (joined ? 2 : 0) + (count % 2 != 0 ? 1 : 0);
}

// 16-bit copies two at a time; the source is touched ahead every 32 bytes.
void CopyIndices(uint16_t* destination, const uint16_t* source, uint32_t count)
{
    for (uint32_t i = 0; i < count; i += 16)
        __builtin_prefetch(source + i + 16);
    memcpy(destination, source, size_t(count) * 2);
}

void CopyIndicesShifted(uint16_t* destination, const uint16_t* source, uint32_t count, uint16_t shift)
{
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        if (i % 16 == 0)
            __builtin_prefetch(source + i + 16);
        uint32_t pair;
        // memcpy is used because the source may be aligned to 2 bytes only.
        memcpy(&pair, source + i, 4);
        // Two 16-bit lanes shifted at once, each wrapping on its own.
        const uint32_t low = (pair + shift) & 0xFFFFu;
        const uint32_t high = ((pair >> 16) + shift) & 0xFFFFu;
        pair = low | high << 16;
        memcpy(destination + i, &pair, 4);
    }
    if (i < count)
        destination[i] = uint16_t(source[i] + shift);
}

void CopyChannel(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStride, int32_t size, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        memcpy(destination + size_t(i) * size_t(destinationStride), source + size_t(i) * size_t(sourceStep), size_t(size));
}
}

int GetStaticBatchIndexLimit()
{
    return kStaticBatchIndexLimit;
}

int PrimitiveCountFromIndices(int indexCount, bool strips)
{
    // For joined strips this counts the empty triangles of the joins too: two strips of 4 make 10
    // indices and so 8 triangles, 4 of them empty.
    return strips ? indexCount - 2 : indexCount / 3;
}

// Appends one mesh's indices unchanged and returns the new total. Strips 0 1 2 3 and 10 11 12
// become 0 1 2 3 3 10 10 11 12 12: the last index and the next first one are doubled to join them,
// giving triangles without area, and an odd strip repeats its last index. BatchIndexCount must
// allow for the same number, here 6 for the second strip, since the limit check rests on it.
uint32_t CopyIndicesForStaticBatch(uint16_t* destination, uint32_t written, const uint16_t* source, uint32_t count, bool strips)
{
    if (count == 0)
        return written;
    if (strips && written != 0)
    {
        destination[written] = destination[written - 1];
        destination[written + 1] = source[0];
        written += 2;
    }
    CopyIndices(destination + written, source, count);
    written += count;
    if (strips && count % 2 != 0)
    {
        destination[written] = destination[written - 1];
        ++written;
    }
    return written;
}

// Copies one mesh's indices so that they point to its vertices' new place in the batch, and
// returns how many were written, joins and padding included. For a strip with a destinationBase
// other than 0, destination must directly follow earlier output, because destination[-1] is read
// for the join.
uint32_t CopyIndicesRebased(uint16_t* destination, const void* source, uint32_t byteOffset, uint32_t count, uint32_t sourceFirstVertex,
    uint32_t destinationBase, bool strips)
{
    if (count == 0)
        return 0;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source) + byteOffset);
    // The difference wraps at 16 bits and the addition wraps back: from first vertex 100 to base
    // 40 the shift is 65476, and index 103 becomes 43.
    const uint16_t shift = uint16_t(destinationBase - sourceFirstVertex);
    uint16_t* out = destination;
    if (strips && destinationBase != 0)
    {
        out[0] = destination[-1];
        out[1] = uint16_t(indices[0] + shift);
        out += 2;
    }
    CopyIndicesShifted(out, indices, count, shift);
    out += count;
    if (strips && count % 2 != 0)
    {
        out[0] = out[-1];
        ++out;
    }
    return uint32_t(out - destination);
}

// Writes the vertices as one interleaved stream, with the present channels packed in channel
// order. DynamicBatchMesh advances by the stride of the batch's channel mask, so the source must
// have just the channels of that mask.
uint32_t TransformVerticesForBatch(void* destination, const Matrix4x4f& matrix, const VertexStreamData& source, uint32_t firstVertex,
    uint32_t vertexCount)
{
    const uint8_t* channels[kShaderChannelCount];
    int32_t steps[kShaderChannelCount];
    int32_t offsets[kShaderChannelCount];
    int32_t stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // A stride of 0 means separate arrays, each packed by its channel's own size. With stride
        // 32, first vertex 10 starts 320 bytes in.
        steps[channel] = source.stride != 0 ? source.stride : GetChannelByteSize(channel);
        channels[channel] = source.channels[channel] != nullptr
            ? static_cast<const uint8_t*>(source.channels[channel]) + size_t(firstVertex) * size_t(steps[channel])
            : nullptr;
        offsets[channel] = stride;
        if (channels[channel] != nullptr)
            stride += GetChannelByteSize(channel);
    }
    if (vertexCount == 0 || stride == 0)
        return vertexCount;
    // One interleaved stream goes through the vector path.
    if (source.stride != 0 && channels[kShaderChannelVertex] != nullptr)
    {
        TransformVerticesStrided(channels[0], channels[1], channels[2], channels[3], channels[4], channels[5], destination, matrix,
            int32_t(vertexCount), source.stride);
        return vertexCount;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Written at offset 0, which relies on the vertex channel coming first.
    if (channels[kShaderChannelVertex] != nullptr)
        TransformPointsStrided3x4(matrix, channels[kShaderChannelVertex], size_t(steps[kShaderChannelVertex]), out, size_t(stride), vertexCount);
    if (channels[kShaderChannelNormal] != nullptr)
        TransformDirectionsStrided3x3(matrix, channels[kShaderChannelNormal], size_t(steps[kShaderChannelNormal]),
            out + offsets[kShaderChannelNormal], size_t(stride), vertexCount);
    for (int channel : {int(kShaderChannelColor), int(kShaderChannelTexCoord0), int(kShaderChannelTexCoord1)})
        if (channels[channel] != nullptr)
            CopyChannel(channels[channel], steps[channel], out + offsets[channel], stride, GetChannelByteSize(channel), vertexCount);
    if (channels[kShaderChannelTangent] != nullptr)
    {
        uint8_t* tangents = out + offsets[kShaderChannelTangent];
        TransformDirectionsStrided3x3(matrix, channels[kShaderChannelTangent], size_t(steps[kShaderChannelTangent]), tangents, size_t(stride), vertexCount);
        // Only the first three floats of a tangent are turned as a direction; the fourth is copied
        // as it is.
        CopyChannel(channels[kShaderChannelTangent] + 12, steps[kShaderChannelTangent], tangents + 12, stride, 4, vertexCount);
    }
    return vertexCount;
}

void GfxDevice::BeginStaticBatching(const ChannelAssigns& channels, bool strips)
{
    StaticBatchState& batch = s_StaticBatch;
    if (batch.indices == nullptr)
        batch.indices = static_cast<uint16_t*>(CORVID_MALLOC_ALIGNED(kMemBatchedGeometry, kStaticBatchIndexLimit * sizeof(uint16_t), 32));
    batch.startTime = PlatformGetTickCount();
    batch.channels = channels;
    batch.indexCount = 0;
    batch.vertexTotal = 0;
    batch.meshCount = 0;
    batch.highestEndVertex = 0;
    batch.lowestFirstVertex = 0xFFFFFFFFu;
    batch.strips = strips;
    batch.inBatch = true;
}

void GfxDevice::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const void* indexData, uint32_t firstIndexByte, uint32_t indexCount)
{
    StaticBatchState& batch = s_StaticBatch;
    if (!batch.inBatch)
        return;
    // The shared buffer ends at the limit; batch drawing keeps below it.
    if (batch.indexCount + BatchIndexCount(indexCount, batch.strips, batch.indexCount != 0) > kStaticBatchIndexLimit)
        return;
    batch.vertexTotal += vertexCount;
    batch.lowestFirstVertex = std::min(batch.lowestFirstVertex, firstVertex);
    // Meshes at vertices 100 to 149 and 300 to 319 give the range 100 to 320, end excluded, but a
    // vertexTotal of only 70.
    batch.highestEndVertex = std::max(batch.highestEndVertex, firstVertex + vertexCount);
    const uint16_t* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(indexData) + firstIndexByte);
    batch.indexCount = CopyIndicesForStaticBatch(batch.indices, batch.indexCount, source, indexCount, batch.strips);
    batch.meshCount += 1;
}

void GfxDevice::EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, int triangleCount, int missingChannels, int bufferChannels)
{
    StaticBatchState& batch = s_StaticBatch;
    if (!batch.inBatch)
        return;
    // All meshes of the batch share this one matrix, as only their indices were gathered and no
    // vertex was transformed.
    SetWorldMatrixAndType(matrix.m_Data, transformType);
    vbo.DrawCustomIndexed(batch.channels, batch.indices, batch.indexCount, batch.strips ? 1 : 0, uint32_t(triangleCount), batch.lowestFirstVertex,
        batch.highestEndVertex, batch.vertexTotal, uint32_t(missingChannels), uint32_t(bufferChannels));
    AddBatchStats(m_Stats, batch.meshCount, batch.indexCount, batch.strips, batch.vertexTotal, batch.startTime);
    batch.inBatch = false;
}

// Asks the DynamicVBO for room and returns whether the batch is open; on false the add and end
// calls do nothing, so the caller must check. indexCount has to include joins and padding: two
// strips of 5 need 6 + 8 = 14, not 10.
bool GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t vertexCount, uint32_t indexCount, bool strips)
{
    DynamicBatchState& batch = s_DynamicBatch;
    batch.startTime = PlatformGetTickCount();
    batch.channels = channels;
    batch.strips = strips;
    batch.channelMask = channelMask;
    batch.requestedVertices = vertexCount;
    batch.requestedIndices = indexCount;
    batch.vertexCount = 0;
    batch.indexCount = 0;
    batch.meshCount = 0;
    batch.stride = GetChannelMaskStride(channelMask);
    void* vertices = nullptr;
    void* indices = nullptr;
    DynamicVBO* dynamic = GetDynamicVBO();
    batch.inBatch = dynamic != nullptr
        && dynamic->GetChunk(channelMask, vertexCount, indexCount, strips ? kDrawIndexedTriangleStrip : kDrawIndexedTriangles, &vertices, &indices);
    batch.vertices = static_cast<uint8_t*>(vertices);
    batch.indices = static_cast<uint16_t*>(indices);
    return batch.inBatch;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexStreamData& vertices, uint32_t firstVertex, uint32_t vertexCount,
    const void* indexData, uint32_t firstIndexByte, uint32_t indexCount)
{
    DynamicBatchState& batch = s_DynamicBatch;
    if (!batch.inBatch)
        return;
    // Writing past the granted chunk would overrun it.
    if (batch.vertexCount + vertexCount > batch.requestedVertices
        || batch.indexCount + BatchIndexCount(indexCount, batch.strips, batch.vertexCount != 0) > batch.requestedIndices)
        return;
    // batch.vertexCount is still the number before this mesh, which is the place its first vertex
    // will take.
    const uint32_t written = CopyIndicesRebased(batch.indices, indexData, firstIndexByte, indexCount, firstVertex, batch.vertexCount, batch.strips);
    TransformVerticesForBatch(batch.vertices, matrix, vertices, firstVertex, vertexCount);
    batch.indices += written;
    batch.vertices += size_t(vertexCount) * size_t(batch.stride);
    batch.indexCount += written;
    batch.vertexCount += vertexCount;
    batch.meshCount += 1;
}

void GfxDevice::EndDynamicBatching(int transformType, int triangleCount)
{
    DynamicBatchState& batch = s_DynamicBatch;
    if (!batch.inBatch)
        return;
    DynamicVBO& dynamic = *GetDynamicVBO();
    dynamic.ReleaseChunk(batch.vertexCount, batch.indexCount);
    // The vertices already carry their meshes' matrices; another one here would move them twice.
    SetWorldMatrixAndType(Matrix4x4f::identity.m_Data, transformType);
    dynamic.DrawChunk(batch.channels, triangleCount);
    AddBatchStats(m_Stats, batch.meshCount, batch.indexCount, batch.strips, batch.vertexCount, batch.startTime);
    batch.inBatch = false;
}

void GfxDevice::BeginSkinning(int jobCount)
{
    // A negative count cast to size_t would ask for a huge reserve.
    s_Skinning.jobs.reserve(size_t(std::max(jobCount, 0)));
    s_Skinning.inSkinning = true;
}

// Runs the job before returning. With a target, the output goes to its mapped vertex stream;
// without one, to the destination the job already names. The job's bone matrices are freed on both
// the success and the failure path, so the caller must not free them again.
bool GfxDevice::SkinMesh(const SkinMeshJob& job, VBO* target)
{
    SkinJobRecord record = {job, target};
    if (target != nullptr)
    {
        VertexBufferData mapped;
        if (!target->MapVertexStream(mapped))
        {
            FreeSkinJobBoneMatrices(record.job);
            return false;
        }
        record.job.destination = mapped.channels[kShaderChannelVertex];
    }
    s_Skinning.jobs.push_back(record);
    RunSkinMeshJob(record.job);
    if (target != nullptr)
        target->UnmapVertexStream();
    FreeSkinJobBoneMatrices(record.job);
    return true;
}

void GfxDevice::EndSkinning()
{
    // Nothing is left to run here, as each job finished in SkinMesh; the list is only emptied for
    // the next round.
    s_Skinning.jobs.resize_uninitialized(0);
    s_Skinning.inSkinning = false;
}
