#pragma once
#include "Kits/Physics/CookingKit.h"

namespace Physics
{
class MeshGeometry;
class OutputStream;

// The kit's cooking: a convex stream holds the hull of the points (computed while
// cooking, so on whichever thread cooks), a triangle stream the triangles as given.
// Cooking touches no scene and no shared state. A stream is read back only after
// every count has been checked against the bytes left; a bad one makes nothing
// and says why through the kit's output.
//
// Stream: magic, version, kind, flags (16-bit indices, flipped winding), vertex
// count, triangle count (32 bits each), then the vertices and the indices.
class Cooking : public CookingKit
{
public:
    explicit Cooking(OutputStream& output) : m_Output(output) {}

    bool CookConvexMesh(const ConvexMeshDesc& desc, MemoryStream& stream) override;
    bool CookTriangleMesh(const TriangleMeshDesc& desc, MemoryStream& stream) override;
    ConvexMesh* CreateConvexMesh(MemoryStream& stream) override;
    TriangleMesh* CreateTriangleMesh(MemoryStream& stream) override;
    void ReleaseConvexMesh(ConvexMesh& mesh) override;
    void ReleaseTriangleMesh(TriangleMesh& mesh) override;

private:
    enum Kind
    {
        kKindConvex = 1,
        kKindTriangles = 2
    };
    bool Fail(const char* message, int line) const;
    bool Write(Kind kind, bool flipped, const MeshGeometry& geometry, MemoryStream& stream) const;
    bool Read(Kind kind, MemoryStream& stream, MeshGeometry& geometry) const;

    OutputStream& m_Output;
};
}
