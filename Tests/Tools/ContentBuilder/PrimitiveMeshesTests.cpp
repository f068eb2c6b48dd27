/*
 * Builds the built-in primitives by file name and checks each mesh's extents, its centring on the
 * origin, its single submesh and the winding of its triangles against its stored normals, and that
 * an unknown name is refused.
 */
#include <gtest/gtest.h>
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Tools/ContentBuilder/PrimitiveMeshes.h"

TEST(PrimitiveMeshes, EachFacesOutwardsWithinItsBounds)
{
    struct Case
    {
        const char* name;
        Vector3f extent;
    };
    // Extents are half sizes: the capsule and the cylinder are 2 high and 1 wide, and the plane is
    // 10 x 10 with no height.
    const Case cases[] = {
        {"Cube.fbx", {0.5F, 0.5F, 0.5F}},
        {"New-Sphere.fbx", {0.5F, 0.5F, 0.5F}},
        {"New-Capsule.fbx", {0.5F, 1.0F, 0.5F}},
        {"New-Cylinder.fbx", {0.5F, 1.0F, 0.5F}},
        {"New-Plane.fbx", {5.0F, 0.0F, 5.0F}},
    };
    for (const Case& c : cases)
    {
        Mesh mesh(kMemBaseObject, kCreationModeNormal);
        ASSERT_TRUE(BuildPrimitiveMesh(c.name, mesh)) << c.name;
        EXPECT_EQ(1u, mesh.GetSubMeshCount()) << c.name;
        EXPECT_EQ(1u | 2u | 8u, mesh.GetAvailableChannels()) << c.name;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(c.extent[axis], mesh.GetBounds().m_Extent[axis], 1e-5F) << c.name << " axis " << axis;
            EXPECT_NEAR(0.0F, mesh.GetBounds().m_Center[axis], 1e-5F) << c.name << " axis " << axis;
        }
        std::vector<uint32_t> triangles;
        mesh.GetTriangles(triangles);
        ASSERT_FALSE(triangles.empty()) << c.name;
        StrideIterator<Vector3f> p = mesh.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelVertex);
        StrideIterator<Vector3f> n = mesh.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelNormal);
        int inward = 0;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const uint32_t a = triangles[t], b = triangles[t + 1], d = triangles[t + 2];
            const Vector3f face = Cross(p[b] - p[a], p[d] - p[a]);
            // Cells at the poles shrink to nothing.
            if (SqrMagnitude(face) < 1e-12F)
                continue;
            // The cross product points to the side the winding faces, the summed corner normals to
            // the side the lighting faces. Only the sign of their dot counts, so neither is
            // normalised; zero counts as inward.
            inward += Dot(face, n[a] + n[b] + n[d]) <= 0.0F ? 1 : 0;
        }
        EXPECT_EQ(0, inward) << c.name;
    }
    Mesh other(kMemBaseObject, kCreationModeNormal);
    EXPECT_FALSE(BuildPrimitiveMesh("Teapot.fbx", other));
}
