#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/VBO.h"

namespace
{
class MeshClassEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
    }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new MeshClassEnvironment);

const float kBlack[4] = {0, 0, 0, 1};

// Meshes in clip space drawn through their own buffers with the device's
// fixed-function emulation, position and colour wired to their inputs.
class MeshReadback : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
        m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        m_Channels.Bind(kShaderChannelColor, kVertexCompColor);
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyAndFreeObject(mesh);
        ClearFixedFunctionProgramCaches();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    Mesh& NewMesh()
    {
        m_Meshes.push_back(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
        m_Meshes.back()->WakeUp(kWakeUpCreatedByCode);
        return *m_Meshes.back();
    }

    // A fan of coloured triangles over part of the target, as a list.
    Mesh& NewFixture()
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[6] = {{-1, -1, 0}, {0.25F, -1, 0}, {-1, 0.5F, 0}, {0.25F, 0.5F, 0}, {0.8F, 1, 0}, {-0.5F, 1, 0}};
        const ColorRGBAf colors[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
        const uint32_t triangles[] = {0, 1, 2, 2, 1, 3, 2, 3, 5, 5, 3, 4};
        mesh.SetVertices(positions, 6);
        mesh.SetColors(colors, 6);
        mesh.SetSubMeshIndices32(triangles, 12, 0, false);
        return mesh;
    }

    // The mesh read back from its stored form at a compression level.
    Mesh& StoredTwin(Mesh& mesh, int compression)
    {
        mesh.SetMeshCompression(compression);
        BlockMemoryCacheWriter writer(kMemIOTemp);
        BinaryWriteTransfer write;
        write.GetCachedWriter().InitWrite(writer);
        mesh.TransferWrite(write);
        write.GetCachedWriter().CompleteWriting();
        mesh.SetMeshCompression(0);
        std::vector<uint8_t> bytes(writer.TotalLength());
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = writer.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize][i % BlockMemoryCacheWriter::kBlockSize];
        bytes.resize(kSerializedFileMemoryBlockSize);
        uint8_t* blocks[1] = {bytes.data()};
        MemoryCacherReadBlocks source(blocks, writer.TotalLength(), kSerializedFileMemoryBlockSize);
        Mesh& twin = NewMesh();
        BinaryReadTransfer read;
        read.GetCachedReader().InitRead(source, 0, writer.TotalLength());
        twin.TransferRead(read);
        read.GetCachedReader().EndRead();
        twin.WakeUp(kWakeUpLoadedOnMainThread);
        return twin;
    }

    std::vector<uint8_t> DrawAndRead(Mesh& mesh)
    {
        Device().Clear(kGfxClearColor, kBlack, 1.0F, 0);
        uint32_t missing;
        VBO* buffer = mesh.GetSharedVBO(m_Channels.GetSourceMap(), missing);
        EXPECT_NE(nullptr, buffer);
        for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
        {
            const SubMesh& subMesh = mesh.GetSubMesh(s);
            buffer->DrawVBO(m_Channels, subMesh.firstByte, subMesh.indexCount, subMesh.isTriStrip, subMesh.triangleCount, subMesh.firstVertex,
                subMesh.vertexCount, missing, mesh.GetChannelsInVBO());
        }
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        Device().ReadbackPixels(0, 0, kSize, kSize, pixels.data());
        return pixels;
    }

    static std::vector<bool> Covered(const std::vector<uint8_t>& pixels)
    {
        std::vector<bool> covered;
        for (size_t p = 0; p < pixels.size(); p += 4)
            covered.push_back((pixels[p] | pixels[p + 1] | pixels[p + 2]) != 0);
        return covered;
    }
    // Interpolation may round the same triangle drawn another way by one step.
    static int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int largest = 0;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        return largest;
    }

    static int Lit(const std::vector<uint8_t>& pixels)
    {
        int lit = 0;
        for (size_t p = 0; p < pixels.size(); p += 4)
            lit += (pixels[p] | pixels[p + 1] | pixels[p + 2]) != 0 ? 1 : 0;
        return lit;
    }

    ChannelAssigns m_Channels;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshReadback, MeshDrawsItsColouredTriangles)
{
    Mesh& mesh = NewFixture();
    const std::vector<uint8_t> pixels = DrawAndRead(mesh);
    // Bottom left is the red corner; the top right corner lies outside the fan.
    EXPECT_GT(pixels[0], 200);
    EXPECT_LT(pixels[1], 60);
    const size_t topRight = ((kSize - 1) * kSize + kSize - 1) * 4;
    EXPECT_EQ(0, pixels[topRight] | pixels[topRight + 1] | pixels[topRight + 2]);
    EXPECT_GT(Lit(pixels), kSize * kSize / 3);
}

TEST_F(MeshReadback, CompressedTwinAndStripCoverTheSamePixels)
{
    Mesh& mesh = NewFixture();
    const std::vector<uint8_t> plain = DrawAndRead(mesh);
    Mesh& compressed = StoredTwin(mesh, 1);
    ASSERT_EQ(mesh.GetVertexCount(), compressed.GetVertexCount());
    const std::vector<uint8_t> fromCompressed = DrawAndRead(compressed);
    EXPECT_EQ(Covered(plain), Covered(fromCompressed));
    EXPECT_LE(LargestDifference(plain, fromCompressed), 2);

    mesh.Optimize();
    ASSERT_NE(0u, mesh.GetSubMesh(0).isTriStrip);
    const std::vector<uint8_t> fromStrip = DrawAndRead(mesh);
    EXPECT_EQ(Covered(plain), Covered(fromStrip));
    EXPECT_LE(LargestDifference(plain, fromStrip), 2);
}
} // namespace
