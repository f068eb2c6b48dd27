#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/RecordingGfxDevice.h"

// One vertex of a GUI quad chunk: position, colour, first texture coordinates.
struct GUIQuadVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

// What reached the device, in order: dynamic chunks with their vertices and indices,
// and mesh draws, each with the view matrix and the texture on unit 0 at the time.
struct GUIDraw
{
    bool mesh;
    std::vector<GUIQuadVertex> vertices;
    std::vector<uint16_t> indices;
    int triangles;
    uint32_t indexCount;
    Matrix4x4f view;
    int texture;
};

class GUIDrawingDevice;

class GUIChunks : public DynamicVBO
{
public:
    explicit GUIChunks(GUIDrawingDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode, void** outVertices,
        void** outIndices) override
    {
        if (refuse)
            return false;
        mask = channelMask;
        m_Vertices.assign(maxVertices, GUIQuadVertex{});
        m_Indices.assign(maxIndices, 0);
        *outVertices = m_Vertices.data();
        *outIndices = m_Indices.data();
        m_ChunkOpen = true;
        return true;
    }
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override
    {
        m_ChunkOpen = false;
        m_Vertices.resize(actualVertices);
        m_Indices.resize(actualIndices);
    }
    void DrawChunk(const ChannelAssigns& channels, int triangleCount) override;

    bool refuse = false;
    uint32_t mask = 0;

private:
    GUIDrawingDevice& m_Device;
    std::vector<GUIQuadVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

class GUIDrawingDevice : public RecordingGfxDevice
{
public:
    explicit GUIDrawingDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace), chunks(*this) {}

    class MeshBuffer : public VBO
    {
    public:
        explicit MeshBuffer(GUIDrawingDevice& device) : m_Device(device) {}
        void UpdateVertexData(const VertexBufferData&) override {}
        void UpdateIndexData(const IndexBufferData&) override {}
        void DrawVBO(const ChannelAssigns&, uint32_t, uint32_t indexCount, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
        {
            m_Device.draws.push_back(GUIDraw{true, {}, {}, int(indexCount / 3), indexCount, m_Device.view, m_Device.BoundTexture()});
        }
        void DrawCustomIndexed(const ChannelAssigns&, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
        bool MapVertexStream(VertexBufferData&) override { return false; }
        void UnmapVertexStream() override {}
        bool IsVertexBufferLost() const override { return false; }
        int32_t GetRuntimeMemorySize() const override { return 0; }

    private:
        GUIDrawingDevice& m_Device;
    };

    VBO* CreateVBO() override { return new MeshBuffer(*this); }
    void DeleteVBO(VBO* vbo) override { delete vbo; }
    DynamicVBO* GetDynamicVBO() override { return &chunks; }
    void SetTexture(int unit, int textureID, int dimension) override
    {
        if (unit == 0)
            m_Unit0 = textureID;
        RecordingGfxDevice::SetTexture(unit, textureID, dimension);
    }
    int BoundTexture() const { return m_Unit0; }

    GUIChunks chunks;
    std::vector<GUIDraw> draws;

private:
    int m_Unit0 = 0;
};

inline void GUIChunks::DrawChunk(const ChannelAssigns&, int triangleCount)
{
    m_Device.draws.push_back(GUIDraw{false, m_Vertices, m_Indices, triangleCount, uint32_t(m_Indices.size()), m_Device.view, m_Device.BoundTexture()});
}

// A glyph-list font of fixed advances: a 7, b 8, space 4, W 10, x 101; every glyph a
// 6 x 10 quad 2 units below the line's top; lines 16 apart. Made per test.
struct TestFontGlyph
{
    char character;
    float advance;
};

// The recording device, the shader runtime, a time manager for the frame count and
// the built-in GUI shaders and a test font found by name as built-in resources.
class GUIDrawingTest : public testing::Test
{
protected:
    GUIDrawingTest() : device(trace) {}

    void SetUp() override;
    void TearDown() override;

    Font* MakeFont(const char* name, float lineSpacing = 16.0F, bool builtin = false);
    Shader* MakeShader(int32_t localFileID, const char* fileName);
    void NextFrame() { time->Update(); }
    int Frame() const { return time->GetFrameCount(); }
    // The built-in resources the GUI looks up by name: the four GUI shaders, the white
    // texture and, when asked, the test font as "Arial.ttf".
    void MakeBuiltins(bool withFont);

    std::vector<std::string> trace;
    GUIDrawingDevice device;
    TimeManager* time = nullptr;
};

// A UTF-16 copy of plain text that the caller keeps alive for a borrowed view.
inline std::vector<uint16_t> Utf16(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

class Texture2D;
// A woken-up RGBA texture of the size, made by code.
Texture2D* MakeTestTexture(int width, int height);
