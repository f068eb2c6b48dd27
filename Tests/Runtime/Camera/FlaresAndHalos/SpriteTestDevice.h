#pragma once
#include <string>
#include <vector>
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/VBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

// One dynamic chunk as it was drawn: what was asked for, the vertices released
// (position, colour, first texture coordinates) and the matrices at the draw.
struct SpriteDraw
{
    uint32_t channels;
    DynamicVBORenderMode mode;
    uint32_t capacity;
    std::vector<HaloVertex> vertices;
    int triangles;
    Matrix4x4f view;
    Matrix4x4f world;
};

class SpriteTestDevice;

class SpriteChunks : public DynamicVBO
{
public:
    explicit SpriteChunks(SpriteTestDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t, DynamicVBORenderMode renderMode, void** outVertices, void** outIndices) override
    {
        if (refuse)
            return false;
        m_Open = SpriteDraw{channelMask, renderMode, maxVertices, std::vector<HaloVertex>(maxVertices), 0, {}, {}};
        *outVertices = m_Open.vertices.data();
        *outIndices = nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t actualVertices, uint32_t) override { m_Open.vertices.resize(actualVertices); }
    void DrawChunk(const ChannelAssigns&, int triangleCount) override;

    bool refuse = false;

private:
    SpriteTestDevice& m_Device;
    SpriteDraw m_Open;
};

// Keeps each chunk drawn, with the view and world matrices of the time.
class SpriteTestDevice : public RecordingGfxDevice
{
public:
    SpriteTestDevice() : RecordingGfxDevice(m_OwnTrace), chunks(*this) {}
    DynamicVBO* GetDynamicVBO() override { return &chunks; }

    SpriteChunks chunks;
    std::vector<SpriteDraw> draws;

private:
    std::vector<std::string> m_OwnTrace;
};

inline void SpriteChunks::DrawChunk(const ChannelAssigns&, int triangleCount)
{
    m_Open.triangles = triangleCount;
    m_Open.view = m_Device.view;
    m_Open.world = m_Device.world;
    m_Device.draws.push_back(m_Open);
}
