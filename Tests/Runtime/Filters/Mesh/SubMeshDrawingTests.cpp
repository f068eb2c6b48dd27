/*
 * Draws small indexed meshes and inspects the draws that a recording vertex buffer logged. The
 * fixture supplies a mesh with three submeshes and a channel binding; the tests then go through
 * DrawMeshWithChannels or call DrawSubMeshVBO directly, and look at the index range, the missing
 * channels and the number of draws.
 */
#include "MeshTestSupport.h"
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/Filters/Mesh/SubMeshDrawing.h"

namespace
{
class SubMeshDrawing : public MeshTest
{
protected:
    // Three submeshes of one triangle each over the quad's vertices.
    Mesh& NewThreeTriangles()
    {
        Mesh& mesh = NewQuad();
        mesh.SetSubMeshCount(3);
        const uint32_t triangles[3][3] = {{0, 2, 1}, {1, 2, 3}, {0, 1, 3}};
        for (uint32_t i = 0; i < 3; ++i)
            mesh.SetSubMeshIndices32(triangles[i], 3, i, false);
        return mesh;
    }
    ChannelAssigns PositionsAndNormals()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        return channels;
    }
};

TEST_F(SubMeshDrawing, SubMeshIndexIsClampedToTheLastSubMesh)
{
    Mesh& mesh = NewThreeTriangles();
    const ChannelAssigns channels = PositionsAndNormals();
    struct Case
    {
        int requested;
        uint32_t drawn;
    };
    // With three submeshes the last index is 2, so a request for 7 draws submesh 2, and -3 draws
    // submesh 0.
    for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{7, 2}, Case{-3, 0}})
    {
        DrawMeshWithChannels(channels, mesh, c.requested);
        RecordingVBO& buffer = BufferOf(mesh);
        ASSERT_FALSE(buffer.draws.empty());
        // The record holds no submesh number, so the start of the index range identifies which one
        // was drawn.
        EXPECT_EQ(buffer.draws.back().firstIndexByte, mesh.GetSubMesh(c.drawn).firstByte) << "submesh " << c.requested;
        EXPECT_EQ(buffer.draws.back().indexCount, 3u);
    }
    // The quad has no normals: the draw disables that input.
    EXPECT_EQ(BufferOf(mesh).draws.back().missingChannels, uint32_t(kChannelMaskNormal));
    EXPECT_EQ(BufferOf(mesh).badIndices, 0);
}

TEST_F(SubMeshDrawing, MeshesWithoutIndicesOrSubMeshesDrawNothing)
{
    const ChannelAssigns channels = PositionsAndNormals();
    Mesh& quad = NewQuad();
    RecordingVBO& buffer = BufferOf(quad);
    Mesh& empty = NewQuad();
    empty.SetSubMeshCount(0);
    ASSERT_EQ(empty.GetSubMeshCount(), 0u);
    DrawMeshWithChannels(channels, empty, 0);
    DrawSubMeshVBO(buffer, empty, channels, 0, 0, -1);
    EXPECT_TRUE(buffer.draws.empty());

    // The same call with a whole mesh does record a draw, which shows that the empty mesh was the
    // reason for the silence above.
    DrawSubMeshVBO(buffer, quad, channels, 0, 0, -1);
    ASSERT_EQ(buffer.draws.size(), 1u);
}
} // namespace
