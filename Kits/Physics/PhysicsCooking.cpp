/*
 * Turns points and triangles into a byte stream, and such a stream back into mesh objects. Both
 * cooking methods fill a MeshGeometry and pass it to Write; both creating methods get one from
 * Read and move it into a kit mesh. Write and Read must agree on the header's order and the index
 * width. Errors go through Fail, so the caller gets false or null after a report.
 */
#include "Kits/Physics/PhysicsCooking.h"
#include <cmath>
#include "LinearMath/btConvexHullComputer.h"
#include "Kits/Physics/MemoryStream.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsMesh.h"

namespace Physics
{
namespace
{
const char* const kSourceFile = "Kits/Physics/PhysicsCooking.cpp";
const uint32_t kMagic = 0x4853454DU; // "MESH"
// Read accepts only this exact number, so a change to the stream's layout needs a new one, or old
// streams would be misread.
const uint32_t kVersion = 1;
const uint32_t kStream16BitIndices = 1;
const uint32_t kStreamFlipped = 2;
const uint32_t kHeaderWords = 6;

bool IsFinitePoint(const Vector3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The description's points, refused when one is not finite.
bool GatherPoints(uint32_t count, uint32_t stride, const void* points, std::vector<Vector3f>& out)
{
    // The stride may exceed a point's size, as with interleaved vertex data, but a smaller one
    // would make points overlap.
    if (count == 0 || points == nullptr || stride < sizeof(Vector3f))
        return false;
    out.resize(count);
    const uint8_t* bytes = static_cast<const uint8_t*>(points);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* p = reinterpret_cast<const float*>(bytes + size_t(i) * stride);
        out[i] = Vector3f(p[0], p[1], p[2]);
        if (!IsFinitePoint(out[i]))
            return false;
    }
    return true;
}
}

// Returns false so that a caller can report and leave in one statement. The line is passed in
// because __LINE__ here would name this method and not the failed check.
bool Cooking::Fail(const char* message, int line) const
{
    m_Output.ReportError(kErrorInvalidParameter, message, kSourceFile, line);
    return false;
}

bool Cooking::CookConvexMesh(const ConvexMeshDesc& desc, MemoryStream& stream)
{
    std::vector<Vector3f> points;
    if (!GatherPoints(desc.vertexCount, desc.pointStrideBytes, desc.points, points))
        return Fail("Cooking: the convex mesh has no points, or a point that is not finite.", __LINE__);
    btConvexHullComputer hull;
    // The two zeros are the shrink distance and its clamp, so the hull is not pulled inside the
    // points. The call reads x, y and z as three floats in a row, stepping by the size of a
    // Vector3f.
    hull.compute(&points[0].x, sizeof(Vector3f), int(points.size()), 0.0F, 0.0F);
    MeshGeometry geometry;
    geometry.points.reserve(size_t(hull.vertices.size()));
    for (int i = 0; i < hull.vertices.size(); ++i)
        geometry.points.push_back(Vector3f(hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z()));
    // Each face is a loop of edges, turned into a fan of outward-facing triangles.
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        const int a = first->getSourceVertex();
        // Corner a is shared by the whole fan: a loop 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3). A
        // loop of two edges reaches first at once and adds nothing. The step must set edge before
        // it advances next.
        for (const btConvexHullComputer::Edge* next = edge->getNextEdgeOfFace(); next != first; edge = next, next = next->getNextEdgeOfFace())
            geometry.indices.insert(geometry.indices.end(), {uint32_t(a), uint32_t(edge->getSourceVertex()), uint32_t(next->getSourceVertex())});
    }
    if (geometry.indices.empty())
        return Fail("Cooking: the convex mesh's points span no volume or face.", __LINE__);
    return Write(kKindConvex, false, geometry, stream);
}

bool Cooking::CookTriangleMesh(const TriangleMeshDesc& desc, MemoryStream& stream)
{
    MeshGeometry geometry;
    if (!GatherPoints(desc.vertexCount, desc.pointStrideBytes, desc.points, geometry.points))
        return Fail("Cooking: the triangle mesh has no vertices, or a vertex that is not finite.", __LINE__);
    // The flag only says how the caller's indices are read. The width in the stream is chosen by
    // Write from the vertex count.
    const bool small = (desc.flags & kTriangleMesh16BitIndices) != 0;
    const uint32_t indexSize = small ? 2 : 4;
    // A triangle takes at least 6 bytes with 16-bit indices and 12 with 32-bit ones.
    if (desc.triangleCount == 0 || desc.triangles == nullptr || desc.triangleStrideBytes < 3 * indexSize)
        return Fail("Cooking: the triangle mesh has no triangles.", __LINE__);
    geometry.indices.resize(size_t(desc.triangleCount) * 3);
    const uint8_t* bytes = static_cast<const uint8_t*>(desc.triangles);
    for (uint32_t t = 0; t < desc.triangleCount; ++t)
    {
        const uint8_t* triangle = bytes + size_t(t) * desc.triangleStrideBytes;
        for (int c = 0; c < 3; ++c)
        {
            const uint32_t index = small ? reinterpret_cast<const uint16_t*>(triangle)[c] : reinterpret_cast<const uint32_t*>(triangle)[c];
            // Every index is checked before Write runs, so a bad triangle leaves nothing in the
            // stream.
            if (index >= desc.vertexCount)
                return Fail("Cooking: a triangle names a vertex past the vertex count.", __LINE__);
            geometry.indices[size_t(t) * 3 + c] = index;
        }
    }
    // The indices are stored as given and the flip only as a flag; Read does the swap.
    return Write(kKindTriangles, (desc.flags & kTriangleMeshFlipNormals) != 0, geometry, stream);
}

bool Cooking::Write(Kind kind, bool flipped, const MeshGeometry& geometry, MemoryStream& stream) const
{
    // With 0x10000 vertices the highest index is 0xFFFF, which still fits 16 bits; one more vertex
    // needs 32.
    const bool small = geometry.points.size() <= 0x10000;
    const uint32_t header[kHeaderWords] = {kMagic, kVersion, uint32_t(kind), (small ? kStream16BitIndices : 0U) | (flipped ? kStreamFlipped : 0U),
        uint32_t(geometry.points.size()), uint32_t(geometry.indices.size() / 3)};
    stream.Write(header, sizeof(header));
    stream.Write(geometry.points.data(), geometry.points.size() * sizeof(Vector3f));
    if (!small)
    {
        stream.Write(geometry.indices.data(), geometry.indices.size() * sizeof(uint32_t));
        return true;
    }
    std::vector<uint16_t> indices(geometry.indices.begin(), geometry.indices.end());
    stream.Write(indices.data(), indices.size() * sizeof(uint16_t));
    return true;
}

// Checks go from the header to the counts to the contents, each relying on the one before. A
// failure may leave geometry partly filled, so callers must drop it when this returns false.
bool Cooking::Read(Kind kind, MemoryStream& stream, MeshGeometry& geometry) const
{
    uint32_t header[kHeaderWords];
    if (!stream.Read(header, sizeof(header)))
        return Fail("Cooked mesh: the stream is shorter than its header.", __LINE__);
    if (header[0] != kMagic || header[1] != kVersion)
        return Fail("Cooked mesh: the stream is not a cooked mesh of this version.", __LINE__);
    if (header[2] != uint32_t(kind))
        return Fail("Cooked mesh: the stream holds the other kind of mesh.", __LINE__);
    const uint32_t flags = header[3];
    const uint32_t vertexCount = header[4];
    const uint32_t triangleCount = header[5];
    // An unknown bit could change how the following bytes are to be read, so it is refused and not
    // ignored.
    if ((flags & ~(kStream16BitIndices | kStreamFlipped)) != 0)
        return Fail("Cooked mesh: the stream has unknown flags.", __LINE__);
    if (vertexCount == 0 || triangleCount == 0)
        return Fail("Cooked mesh: the stream has no vertices or no triangles.", __LINE__);
    const uint64_t indexSize = (flags & kStream16BitIndices) != 0 ? 2 : 4;
    // Nothing is allocated for counts the bytes left cannot hold.
    const uint64_t vertexBytes = uint64_t(vertexCount) * sizeof(Vector3f);
    // 64-bit sums keep a huge count from wrapping to a small size: 4294967295 triangles with
    // 32-bit indices need 51539607540 bytes.
    const uint64_t indexBytes = uint64_t(triangleCount) * 3 * indexSize;
    // Bytes beyond the counted ones are allowed and stay unread. The later reads ignore their
    // results because this check has covered their sizes.
    if (vertexBytes + indexBytes > stream.GetBytesLeft())
        return Fail("Cooked mesh: the stream's counts pass its end.", __LINE__);
    geometry.points.resize(vertexCount);
    stream.Read(geometry.points.data(), size_t(vertexBytes));
    for (const Vector3f& p : geometry.points)
        if (!IsFinitePoint(p))
            return Fail("Cooked mesh: a vertex is not finite.", __LINE__);
    geometry.indices.resize(size_t(triangleCount) * 3);
    if (indexSize == 2)
    {
        // Narrow indices go through a temporary array and are widened, so a mesh holds 32-bit
        // indices whatever the stream's width.
        std::vector<uint16_t> indices(geometry.indices.size());
        stream.Read(indices.data(), size_t(indexBytes));
        geometry.indices.assign(indices.begin(), indices.end());
    }
    else
        stream.Read(geometry.indices.data(), size_t(indexBytes));
    for (uint32_t index : geometry.indices)
        if (index >= vertexCount)
            return Fail("Cooked mesh: a triangle names a vertex past the vertex count.", __LINE__);
    // Swapping two corners reverses the winding: (0, 1, 2) becomes (0, 2, 1).
    if ((flags & kStreamFlipped) != 0)
        for (size_t t = 0; t < geometry.indices.size(); t += 3)
            std::swap(geometry.indices[t + 1], geometry.indices[t + 2]);
    return true;
}

// The caller owns the mesh and gives it back through ReleaseConvexMesh. Null means Read has
// already reported the reason.
ConvexMesh* Cooking::CreateConvexMesh(MemoryStream& stream)
{
    MeshGeometry hull;
    if (!Read(kKindConvex, stream, hull))
        return nullptr;
    return new KitConvexMesh(std::move(hull));
}

TriangleMesh* Cooking::CreateTriangleMesh(MemoryStream& stream)
{
    MeshGeometry geometry;
    if (!Read(kKindTriangles, stream, geometry))
        return nullptr;
    return new KitTriangleMesh(std::move(geometry));
}

// The mesh must come from CreateConvexMesh, and no reference to it may be used afterwards.
void Cooking::ReleaseConvexMesh(ConvexMesh& mesh)
{
    delete &mesh;
}

void Cooking::ReleaseTriangleMesh(TriangleMesh& mesh)
{
    delete &mesh;
}
}
