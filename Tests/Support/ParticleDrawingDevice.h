#pragma once
#include <string>
#include <vector>
#include "Runtime/Graphics/ParticleSystem/ParticleVertexBuilder.h"
#include "Runtime/Shaders/VBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

// A still camera 20 units wide at its far plane of 100, for drawing without a camera object.
inline ParticleRenderData ParticleTestCameraView()
{
    ParticleRenderData view;
    view.cameraVelocity = Vector3f::zero;
    view.farPlaneWidth = 20.0F;
    view.farClip = 100.0F;
    view.orthographic = false;
    return view;
}

// One drawn chunk of particle vertices with what the device held at the draw.
struct ParticleChunk
{
    uint32_t channelMask;
    DynamicVBORenderMode renderMode;
    std::vector<ParticleVertex> vertices;
    std::vector<uint16_t> indices;
    int triangles;
    Matrix4x4f viewAtDraw;
    Matrix4x4f worldAtDraw;
};

class ParticleDrawingDevice;

// Chunks in plain memory; refuseAfter chunks are granted before every further one is refused.
class ParticleChunks : public DynamicVBO
{
public:
    explicit ParticleChunks(ParticleDrawingDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode, void** outVertices,
        void** outIndices) override
    {
        if (refuseAfter >= 0 && granted >= refuseAfter)
            return false;
        ++granted;
        m_Open = ParticleChunk{channelMask, renderMode, std::vector<ParticleVertex>(maxVertices), std::vector<uint16_t>(maxIndices), 0, {}, {}};
        *outVertices = m_Open.vertices.data();
        *outIndices = m_Open.indices.data();
        m_ChunkOpen = true;
        return true;
    }
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override
    {
        m_ChunkOpen = false;
        m_Open.vertices.resize(actualVertices);
        m_Open.indices.resize(actualIndices);
    }
    inline void DrawChunk(const ChannelAssigns& channels, int triangleCount) override;

    int refuseAfter = -1;
    int granted = 0;

private:
    ParticleDrawingDevice& m_Device;
    ParticleChunk m_Open;
};

// A recording device whose dynamic buffer keeps every drawn particle chunk.
class ParticleDrawingDevice : public RecordingGfxDevice
{
public:
    ParticleDrawingDevice() : RecordingGfxDevice(m_OwnTrace), chunks(*this) {}
    DynamicVBO* GetDynamicVBO() override { return &chunks; }

    ParticleChunks chunks;
    std::vector<ParticleChunk> drawn;

private:
    std::vector<std::string> m_OwnTrace;
};

void ParticleChunks::DrawChunk(const ChannelAssigns&, int triangleCount)
{
    m_Open.triangles = triangleCount;
    m_Open.viewAtDraw = m_Device.GetViewMatrix();
    m_Open.worldAtDraw = m_Device.GetWorldMatrix();
    m_Device.drawn.push_back(m_Open);
}
