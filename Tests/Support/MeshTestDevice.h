#pragma once
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Shaders/VBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

// A mesh buffer that keeps what it was given: the vertex uploads (mask, count,
// stride), the index address and count of each index upload, and the draws.
// Draws read every index of their range through the kept address and check it
// against the uploaded vertex count, as a device would fetch them.
class RecordingVBO : public VBO
{
public:
    struct VertexUpload
    {
        uint32_t channels;
        uint32_t vertexCount;
        int32_t stride;
    };
    struct Draw
    {
        uint32_t firstIndexByte;
        uint32_t indexCount;
        uint32_t topology;
        uint32_t missingChannels;
    };

    void UpdateVertexData(const VertexBufferData& data) override
    {
        vertexUploads.push_back(VertexUpload{GetVertexChannelMask(data), data.vertexCount, data.stride});
        m_VertexCount = data.vertexCount;
        lost = false;
    }
    void UpdateIndexData(const IndexBufferData& data) override
    {
        indexAddresses.push_back(data.indices);
        indexCounts.push_back(data.count);
        m_Indices = static_cast<const uint16_t*>(data.indices);
        m_IndexCount = data.count;
    }
    void DrawVBO(const ChannelAssigns&, uint32_t firstIndexByte, uint32_t indexCount, uint32_t topology, uint32_t, uint32_t, uint32_t,
        uint32_t missingChannels, uint32_t) override
    {
        draws.push_back(Draw{firstIndexByte, indexCount, topology, missingChannels});
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            if (firstIndexByte / 2 + i >= m_IndexCount || m_Indices[firstIndexByte / 2 + i] >= m_VertexCount)
                ++badIndices;
        }
    }
    void DrawCustomIndexed(const ChannelAssigns&, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    bool MapVertexStream(VertexBufferData&) override { return false; }
    void UnmapVertexStream() override {}
    bool IsVertexBufferLost() const override { return lost; }
    int32_t GetRuntimeMemorySize() const override { return 0; }
    // What the buffer would rebuild from after a context loss.
    std::vector<uint16_t> KeptIndices() const { return std::vector<uint16_t>(m_Indices, m_Indices + m_IndexCount); }

    std::vector<VertexUpload> vertexUploads;
    std::vector<const void*> indexAddresses;
    std::vector<uint32_t> indexCounts;
    std::vector<Draw> draws;
    int badIndices = 0;
    bool lost = false;

private:
    const uint16_t* m_Indices = nullptr;
    uint32_t m_IndexCount = 0;
    uint32_t m_VertexCount = 0;
};

// The recording device with mesh buffers.
class MeshTestDevice : public RecordingGfxDevice
{
public:
    explicit MeshTestDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace) {}

    VBO* CreateVBO() override
    {
        buffers.push_back(new RecordingVBO());
        return buffers.back();
    }
    void DeleteVBO(VBO* vbo) override
    {
        ++deletedBuffers;
        for (RecordingVBO*& buffer : buffers)
        {
            if (buffer == vbo)
                buffer = nullptr;
        }
        delete vbo;
    }

    std::vector<RecordingVBO*> buffers;
    int deletedBuffers = 0;
};
