/*
 * Checks how an intermediate renderer classifies the matrix it is given, and how it and its mesh
 * stay in step when either of them goes first. The mesh keeps a list of its users, which a
 * renderer joins when made and leaves when cleaned up; destroying the mesh in turn empties the
 * renderer's pointer to it.
 */
#include <gtest/gtest.h>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/Camera/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/MeshTestDevice.h"

namespace
{
class MeshIntermediateRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_Mesh = NewObject<Mesh>("quad");
        const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        const uint32_t triangles[] = {0, 2, 1, 1, 2, 3};
        m_Mesh->SetVertices(positions, 4);
        m_Mesh->SetSubMeshIndices32(triangles, 6, 0, false);
    }
    void TearDown() override
    {
        // One test destroys the mesh itself and nulls the pointer. The mesh has to go while the
        // device is still set.
        if (m_Mesh != nullptr)
            DestroyAndFreeObject(m_Mesh);
        SetGfxDevice(nullptr);
    }

    size_t Draws() const
    {
        size_t draws = 0;
        for (const RecordingVBO* buffer : m_Device.buffers)
            draws += buffer != nullptr ? buffer->draws.size() : 0;
        return draws;
    }

    // Declared before m_Device, whose initialiser uses it: members are constructed in declaration
    // order.
    std::vector<std::string> m_Trace;
    MeshTestDevice m_Device{m_Trace};
    Mesh* m_Mesh = nullptr;
    ChannelAssigns m_Channels;
};

TEST_F(MeshIntermediateRendererTest, PlacementFollowsTheSubmittedMatrix)
{
    // The inverse scale is 1 / 2 = 0.5 for the uniform row and stays 1 for the non-uniform ones. A
    // single mirrored axis counts as non-uniform as well as negative.
    const struct
    {
        Vector3f scale;
        uint32_t type;
        float invScale;
    } cases[] = {
        {{1, 1, 1}, kUnitScale, 1.0F},
        {{2, 2, 2}, kUniformScale, 0.5F},
        {{1, 3, 1}, kNonUniformScale, 1.0F},
        {{-1, 1, 1}, kNonUniformScale | kNegativeScale, 1.0F},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale.x << " " << c.scale.y);
        Matrix4x4f matrix = Matrix4x4f::identity;
        // The matrix is stored by columns: 0, 5 and 10 hold the scale and 12 the x offset. The
        // quad's centre at x = 0.5 lands at 10 + 0.5 x 2 = 11 for scale 2 and at 9.5 for scale -1.
        matrix.m_Data[0] = c.scale.x;
        matrix.m_Data[5] = c.scale.y;
        matrix.m_Data[10] = c.scale.z;
        matrix.m_Data[12] = 10.0F;
        MeshIntermediateRenderer renderer(matrix, *m_Mesh, PPtr<Corvid::Material>(), 0, 3);
        EXPECT_FALSE(renderer.IsTransformOrBoundsDirty());
        const TransformInfo& info = renderer.GetTransformInfo();
        EXPECT_EQ(info.transformType, c.type);
        EXPECT_EQ(info.invScale, c.invScale);
        EXPECT_EQ(info.worldMatrix.m_Data[12], 10.0F);
        EXPECT_FLOAT_EQ(info.worldAABB.m_Center.x, 10.0F + 0.5F * c.scale.x);
        EXPECT_EQ(info.localAABB.m_Center, m_Mesh->GetBounds().m_Center);
        EXPECT_EQ(renderer.GetLayer(), 3);
    }
}

TEST_F(MeshIntermediateRendererTest, ALiveRendererLetsGoOfADestroyedMesh)
{
    IntermediateRenderers list;
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer(Matrix4x4f::identity, *m_Mesh, PPtr<Corvid::Material>(), 0, 0);
    list.push_back(renderer);
    renderer->Render(renderer->GetSubsetIndex(0), m_Channels);
    EXPECT_EQ(Draws(), 1u);

    DestroyAndFreeObject(m_Mesh);
    m_Mesh = nullptr;
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    // Counted anew once the mesh is gone, because Draws skips null buffers and the total may have
    // dropped.
    const size_t before = Draws();
    renderer->Render(0, m_Channels);
    EXPECT_EQ(Draws(), before);
    ClearIntermediateRenderers(list);
}

TEST_F(MeshIntermediateRendererTest, ACleanedUpRendererLeavesTheMeshUsers)
{
    IntermediateRenderers list;
    list.push_back(new MeshIntermediateRenderer(Matrix4x4f::identity, *m_Mesh, PPtr<Corvid::Material>(), 0, 0));
    list.push_back(new MeshIntermediateRenderer(Matrix4x4f::identity, *m_Mesh, PPtr<Corvid::Material>(), 0, 0));
    ClearIntermediateRenderers(list, 1);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_NE(m_Mesh->GetIntermediateUsers().First(), nullptr);
    // The cast goes down to the renderer first and then up to its other base, so that the pointer
    // is adjusted to the part that the user list refers to.
    EXPECT_EQ(m_Mesh->GetIntermediateUsers().First()->GetOwner(), static_cast<MeshIntermediateUser*>(static_cast<MeshIntermediateRenderer*>(list[0])));
    ClearIntermediateRenderers(list);
    EXPECT_EQ(m_Mesh->GetIntermediateUsers().First(), nullptr);
}
}
