/*
 * Draws one small coloured mesh in several forms and compares the pictures: as a plain triangle
 * list, after a round trip through its compressed stored form, and as a strip. The plain picture
 * is the reference, so it is taken before the mesh is changed. Coverage has to match exactly,
 * while colours may differ slightly.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "MeshPassReadback.h"
#include "Runtime/Filters/Mesh/SubMeshDrawing.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Meshes in clip space drawn through their own buffers with a pass that wires position
// and colour to their inputs.
class MeshReadback : public MeshPassReadback
{
protected:
    void SetUp() override
    {
        MeshPassReadback::SetUp();
        material = NewMaterial("Shader \"Test/VertexColour\" { SubShader { Pass { Cull Off"
                               " BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color } } } }");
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
        // The level applies only to this write and is put back to 0 afterwards, so the source mesh
        // itself stays uncompressed.
        mesh.SetMeshCompression(compression);
        BlockMemoryCacheWriter writer(kMemIOTemp);
        BinaryWriteTransfer write;
        write.GetCachedWriter().InitWrite(writer);
        mesh.TransferWrite(write);
        write.GetCachedWriter().CompleteWriting();
        mesh.SetMeshCompression(0);
        std::vector<uint8_t> bytes(writer.TotalLength());
        // The writer keeps its output in fixed-size blocks, so byte i lies in block i / kBlockSize
        // at offset i % kBlockSize. The loop joins them into one run.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = writer.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize][i % BlockMemoryCacheWriter::kBlockSize];
        // The reader is given whole blocks, so the run is padded with zeroes to one block and the
        // true length is passed separately. The stored mesh has to fit in that block, since resize
        // would cut off a longer one.
        bytes.resize(kSerializedFileMemoryBlockSize);
        uint8_t* blocks[1] = {bytes.data()};
        MemoryCacherReadBlocks source(blocks, writer.TotalLength(), kSerializedFileMemoryBlockSize);
        Mesh& twin = NewMesh();
        BinaryReadTransfer read;
        read.GetCachedReader().InitRead(source, 0, writer.TotalLength());
        twin.TransferRead(read);
        read.GetCachedReader().EndRead();
        // Waking comes after reading has ended, when the loaded data is complete.
        twin.WakeUp(kWakeUpLoadedOnMainThread);
        return twin;
    }

    Pixels DrawAndRead(Mesh& mesh)
    {
        const ChannelAssigns& channels = BeginFrame(*material);
        for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
            DrawMeshWithChannels(channels, mesh, int(s));
        return ReadTarget();
    }

    // One flag for each RGBA pixel, true if red, green or blue is non-zero. Alpha is left out
    // because the clear already sets it to 1 everywhere.
    static std::vector<bool> Covered(const Pixels& pixels)
    {
        std::vector<bool> covered;
        for (size_t p = 0; p < pixels.size(); p += 4)
            covered.push_back((pixels[p] | pixels[p + 1] | pixels[p + 2]) != 0);
        return covered;
    }
    // Interpolation may round the same triangle drawn another way by one step.
    static int LargestDifference(const Pixels& a, const Pixels& b)
    {
        // Both pictures must have the same size, as b is indexed by a's length.
        int largest = 0;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        return largest;
    }

    Corvid::Material* material = nullptr;
};

TEST_F(MeshReadback, MeshDrawsItsColouredTriangles)
{
    Mesh& mesh = NewFixture();
    const Pixels pixels = DrawAndRead(mesh);
    // Bottom left is the red corner; the top right corner lies outside the fan.
    EXPECT_GT(pixels[0], 200);
    // The centre of the first pixel lies close to vertex 0, so red dominates and only a little of
    // vertex 1's green is mixed in.
    EXPECT_LT(pixels[1], 60);
    const size_t topRight = ((kSize - 1) * kSize + kSize - 1) * 4;
    EXPECT_EQ(0, pixels[topRight] | pixels[topRight + 1] | pixels[topRight + 2]);
    // The fan covers about 2.5 of the 4 square units of clip space, well above the third asked for
    // here.
    EXPECT_GT(CountLitPixels(pixels), kSize * kSize / 3);
}

TEST_F(MeshReadback, CompressedTwinAndStripCoverTheSamePixels)
{
    Mesh& mesh = NewFixture();
    const Pixels plain = DrawAndRead(mesh);
    Mesh& compressed = StoredTwin(mesh, 1);
    ASSERT_EQ(mesh.GetVertexCount(), compressed.GetVertexCount());
    const Pixels fromCompressed = DrawAndRead(compressed);
    EXPECT_EQ(Covered(plain), Covered(fromCompressed));
    EXPECT_LE(LargestDifference(plain, fromCompressed), 2);

    // Optimize changes the mesh in place, so it runs only after the plain picture and the stored
    // twin have been made from the list.
    mesh.Optimize();
    ASSERT_NE(0u, mesh.GetSubMesh(0).isTriStrip);
    const Pixels fromStrip = DrawAndRead(mesh);
    EXPECT_EQ(Covered(plain), Covered(fromStrip));
    EXPECT_LE(LargestDifference(plain, fromStrip), 2);
}
