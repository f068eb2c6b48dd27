#pragma once
#include <cstdint>
#include "Runtime/Shaders/VertexBufferData.h"
#include "Runtime/Utilities/LinkedList.h"

class ChannelAssigns;

// A long-lived vertex and index buffer of a mesh or a skinned renderer, made by the
// device (GfxDevice::CreateVBO) and kept in the device's VBO list so that it can be
// rebuilt after a context loss. Each device implements it.
class VBO : public LinkedListElement
{
public:
    VBO() = default;
    // Leaves the device's list.
    virtual ~VBO();

    // Replaces the vertex contents and layout (stored interleaved) and records the stride.
    virtual void UpdateVertexData(const VertexBufferData& data) = 0;
    // Replaces the indices. Buffers may keep the address to rebuild after a context
    // loss: the owner keeps the index array alive and unchanged until the next update.
    virtual void UpdateIndexData(const IndexBufferData& data) = 0;
    // Draws a range of the stored indices: topology 0 is a triangle list, any other a
    // strip. missingChannels are requested channels the data lacks (their inputs are
    // disabled); bufferChannels the mask the buffer was built with.
    virtual void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, uint32_t topology,
        uint32_t triangleCount, uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels) = 0;
    // Draws caller-supplied 16-bit indices against the stored vertices; they address
    // the vertices [vertexRangeBegin, vertexRangeEnd).
    virtual void DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexCount, uint32_t topology,
        uint32_t triangleCount, uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount, uint32_t missingChannels,
        uint32_t bufferChannels) = 0;
    // Rebuilds the device-side buffers from the kept contents after a context loss.
    virtual void Recreate() {}
    // Write access to the interleaved vertices: fills the vertex count, the stride as
    // shared stride and a pointer per channel the buffer holds. False when it cannot.
    virtual bool MapVertexStream(VertexBufferData& out) = 0;
    virtual bool QueryStateFlag() const { return false; }
    // Makes the written data current.
    virtual void UnmapVertexStream() = 0;
    // True when the contents must be given again with UpdateVertexData.
    virtual bool IsVertexBufferLost() const = 0;
    virtual bool IsMapped() const { return m_IsMapped; }
    // 1: rewritten often; any other value: static.
    virtual void SetVertexStreamMode(int mode) { m_StreamMode = mode; }
    virtual void MarkReusable() { m_Reusable = true; }
    // The bytes of vertex and index data held.
    virtual int32_t GetRuntimeMemorySize() const = 0;

    int32_t GetVertexStride() const { return m_VertexStride; }
    int GetVertexStreamMode() const { return m_StreamMode; }
    bool IsReusable() const { return m_Reusable; }

protected:
    int32_t m_VertexStride = 0;
    bool m_IsMapped = false;
    bool m_Reusable = false;
    int32_t m_StreamMode = 0;
};

// How a dynamic chunk is drawn.
enum DynamicVBORenderMode
{
    kDrawIndexedTriangles = 0,
    // No indices.
    kDrawTriangleStrip = 1,
    // 4 vertices each, drawn as two triangles through a shared index list; no indices.
    kDrawQuads = 2,
    kDrawIndexedTriangleStrip = 3
};

// The device's scratch buffer that geometry written anew every draw (GUI, particles,
// batches, immediate mode) fills chunk by chunk: GetChunk, write, ReleaseChunk, then
// DrawChunk once per pass. The next GetChunk may reuse the storage.
class DynamicVBO
{
public:
    DynamicVBO() = default;
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Opens a chunk with room for maxVertices interleaved vertices of the mask (8 when
    // 0) and, for the indexed modes, maxIndices 16-bit indices. False when no storage can be had.
    virtual bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode,
        void** outVertices, void** outIndices) = 0;
    // Closes the chunk with the counts written. A chunk with no vertices, or an indexed
    // one with no indices, draws nothing.
    virtual void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) = 0;
    // Draws the last released chunk (inputs the binding requests but the chunk lacks are
    // disabled) and adds the triangle count to the frame statistics.
    virtual void DrawChunk(const ChannelAssigns& channels, int triangleCount) = 0;
    virtual void Recreate() {}

    bool IsChunkOpen() const { return m_ChunkOpen; }

protected:
    uint32_t m_LastChunkChannels = 0;
    int32_t m_LastChunkStride = 0;
    int32_t m_LastChunkVertices = 0;
    int32_t m_LastChunkIndices = 0;
    DynamicVBORenderMode m_LastRenderMode = kDrawIndexedTriangles;
    bool m_ChunkOpen = false;
};
