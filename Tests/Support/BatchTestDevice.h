/*
 * Test doubles that let a test see how a renderer groups meshes. The device overrides the batching
 * calls: each begin opens a record, each mesh call adds a count to the newest record, and each end
 * completes it and writes one trace line. Buffers made by the device write to the same trace when
 * drawn singly, so one list shows the order of single draws, batches and property changes.
 */
#pragma once
#include <string>
#include <vector>
#include "Tests/Support/MeshTestDevice.h"

// Mesh buffers whose draws also go to a shared trace, as "single".
class TracingVBO : public RecordingVBO
{
public:
    explicit TracingVBO(std::vector<std::string>& trace) : m_Trace(trace) {}
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, uint32_t topology, uint32_t triangles,
        uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels) override
    {
        // The trace line is written before the base class handles the draw, so it precedes
        // anything recorded there.
        m_Trace.push_back("single");
        RecordingVBO::DrawVBO(channels, firstIndexByte, indexCount, topology, triangles, firstVertex, vertexCount, missingChannels, bufferChannels);
    }

private:
    // Held by reference, so the trace has to outlive the buffer.
    std::vector<std::string>& m_Trace;
};

// The mesh device that records batches instead of drawing them: "static N" and
// "dynamic N" (N meshes) at the end of each, with the arguments kept. Set
// refuseChunks to have every dynamic batch refused.
class BatchTestDevice : public MeshTestDevice
{
public:
    // The first four fields come from the begin call and vertexCounts from each mesh; the
    // transform type and triangle count stay 0 until the batch ends.
    struct DynamicBatch
    {
        uint32_t channelMask;
        uint32_t vertexCount;
        uint32_t indexCount;
        bool strips;
        int transformType = 0;
        int triangles = 0;
        std::vector<uint32_t> vertexCounts;
    };
    struct StaticBatch
    {
        bool strips;
        std::vector<uint32_t> indexCounts;
        int transformType = 0;
        int triangles = 0;
        // Identifies the buffer given at the end of the batch without owning it; null means the
        // batch was never ended.
        const VBO* vbo = nullptr;
    };

    explicit BatchTestDevice(std::vector<std::string>& trace) : MeshTestDevice(trace), m_Trace(trace) {}

    VBO* CreateVBO() override
    {
        // The buffer is also kept in the device's list, so a test can reach what it recorded.
        buffers.push_back(new TracingVBO(m_Trace));
        return buffers.back();
    }

    void SetMaterialProperties(const RendererPropertyBlock& block) override { m_Trace.push_back("properties"); }
    void BeginStaticBatching(const ChannelAssigns& channels, bool strips) override { staticBatches.push_back(StaticBatch{strips, {}, 0, 0, nullptr}); }
    void StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const void* indexData, uint32_t firstIndexByte, uint32_t indexCount) override
    {
        // The newest record is the open batch, so a begin call must come first; on an empty list
        // back() is undefined.
        staticBatches.back().indexCounts.push_back(indexCount);
    }
    void EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, int triangleCount, int missingChannels, int bufferChannels) override
    {
        StaticBatch& batch = staticBatches.back();
        batch.transformType = transformType;
        batch.triangles = triangleCount;
        batch.vbo = &vbo;
        // Three meshes in the batch give "static 3".
        m_Trace.push_back("static " + std::to_string(batch.indexCounts.size()));
    }

    bool BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t vertexCount, uint32_t indexCount, bool strips) override
    {
        // Set on both paths, so a refusal also closes a batch left open earlier and later mesh
        // calls can't add to an old record.
        m_ChunkOpen = !refuseChunks;
        if (refuseChunks)
            return false;
        dynamicBatches.push_back(DynamicBatch{channelMask, vertexCount, indexCount, strips, 0, 0, {}});
        return true;
    }
    void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexStreamData& vertices, uint32_t firstVertex, uint32_t vertexCount, const void* indexData,
        uint32_t firstIndexByte, uint32_t indexCount) override
    {
        // Mesh calls after a refusal are ignored; otherwise they would alter the previous batch or
        // touch an empty list.
        if (m_ChunkOpen)
            dynamicBatches.back().vertexCounts.push_back(vertexCount);
    }
    // Without a chunk nothing is drawn, as on a real device.
    void EndDynamicBatching(int transformType, int triangleCount) override
    {
        if (!m_ChunkOpen)
            return;
        // Closing here makes a second end call without a new begin do nothing, so no batch is
        // traced twice.
        m_ChunkOpen = false;
        DynamicBatch& batch = dynamicBatches.back();
        batch.transformType = transformType;
        batch.triangles = triangleCount;
        m_Trace.push_back("dynamic " + std::to_string(batch.vertexCounts.size()));
    }

    std::vector<StaticBatch> staticBatches;
    std::vector<DynamicBatch> dynamicBatches;
    // Read at each begin call, so a test can switch it between batches.
    bool refuseChunks = false;

private:
    std::vector<std::string>& m_Trace;
    bool m_ChunkOpen = false;
};
