/*
 * Turns a mesh's positions and triangles into meshes the physics kit can collide with. CookMesh
 * extracts, welds, scales and cooks into a stream; CreateCookedMesh makes a kit mesh from that
 * stream at once, and the shared getters keep one convex and one triangle result. The loading
 * thread only fills streams, which WakeUp later turns into the same two shared meshes, so both
 * routes cook with the identity matrix. Release must run while the kit exists, as the destructor
 * frees just the streams.
 */
#include "Runtime/Filters/Mesh/CollisionMeshData.h"
#include "Kits/Physics/CookingKit.h"
#include "Kits/Physics/MemoryStream.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Utilities/WeldVertices.h"

namespace
{
// m_MeshUsageFlags bits: what the loading thread cooks.
const int kCookConvexOnLoad = 2;
const int kCookTrianglesOnLoad = 4;
// A bit of the wake-up mode, not of the usage flags, though its value equals kCookConvexOnLoad.
const int kWakeUpMakesKitMeshes = 2;
}

CollisionMeshData::~CollisionMeshData()
{
    delete m_ConvexStream;
    delete m_TriangleStream;
}

bool CollisionMeshData::ExtractCollisionData(const Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices, std::vector<uint16_t>& remap)
{
    const uint32_t count = mesh.GetVertexCount();
    if (count == 0)
        return false;
    vertices.resize(count);
    StrideIterator<Vector3f> positions = mesh.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    for (uint32_t v = 0; v < count; ++v)
        vertices[v] = positions[v];
    indices.clear();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* source = mesh.GetSubMeshIndices(s);
        const size_t start = indices.size();
        if (subMesh.isTriStrip)
        {
            // A strip of n indices holds at most n - 2 triangles, so three slots per index are
            // enough; the second resize cuts the tail to what was written. A strip of 5 gets 15
            // slots and needs at most 9.
            indices.resize(start + size_t(subMesh.indexCount) * 3);
            indices.resize(start + size_t(Destripify(source, int(subMesh.indexCount), indices.data() + start)));
        }
        else
            indices.insert(indices.end(), source, source + subMesh.indexCount);
    }
    // Submeshes are joined first, so equal positions in different submeshes are welded as well.
    WeldVertices(vertices, indices, remap);
    return true;
}

bool CollisionMeshData::CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags, Physics::MemoryStream& stream)
{
    Physics::CookingKit* kit = Physics::GetCookingKit();
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> remap;
    if (kit == nullptr || !ExtractCollisionData(mesh, vertices, indices, remap))
        return false;
    // The matrix is used only when a scale bit is set; kCollisionUnscaled or kCollisionMirrored
    // alone leaves the vertices as extracted.
    if ((transformFlags & (kCollisionUniformScale | kCollisionNonUniformScale)) != 0)
    {
        for (Vector3f& v : vertices)
            v = matrix.MultiplyVector3(v);
    }
    // One triangle is cooked as two of the same.
    if (indices.size() == 3)
        indices.insert(indices.end(), {indices[0], indices[1], indices[2]});
    if (convex)
    {
        Physics::ConvexMeshDesc desc;
        desc.vertexCount = uint32_t(vertices.size());
        desc.pointStrideBytes = sizeof(Vector3f);
        desc.points = vertices.data();
        desc.flags = Physics::kConvexComputeHull;
        return kit->CookConvexMesh(desc, stream);
    }
    Physics::TriangleMeshDesc desc;
    desc.vertexCount = uint32_t(vertices.size());
    desc.triangleCount = uint32_t(indices.size() / 3);
    desc.pointStrideBytes = sizeof(Vector3f);
    desc.triangleStrideBytes = 3 * sizeof(uint16_t);
    desc.points = vertices.data();
    desc.triangles = indices.data();
    desc.flags = Physics::kTriangleMesh16BitIndices;
    // Mirroring turns the winding of a triangle round, so the kit is told to flip the normals; the
    // convex hull above is built from points alone and gets no such flag.
    if ((transformFlags & kCollisionMirrored) != 0)
        desc.flags |= Physics::kTriangleMeshFlipNormals;
    return kit->CookTriangleMesh(desc, stream);
}

Physics::CookedMesh* CollisionMeshData::CreateCookedMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags)
{
    Physics::MemoryStream stream;
    if (!CookMesh(mesh, convex, matrix, transformFlags, stream))
        return nullptr;
    // CookMesh fails without a kit, so the kit is there once it has succeeded.
    Physics::CookingKit& kit = *Physics::GetCookingKit();
    if (convex)
        return kit.CreateConvexMesh(stream);
    return kit.CreateTriangleMesh(stream);
}

Physics::ConvexMesh* CollisionMeshData::GetSharedConvexMesh(const Mesh& mesh)
{
    // The dirty mark plays no part here: a mesh once made is returned as it is. The cast holds
    // because true asks for a convex mesh.
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = static_cast<Physics::ConvexMesh*>(CreateCookedMesh(mesh, true, Matrix4x4f::identity, kCollisionUnscaled));
    return m_ConvexMesh;
}

Physics::TriangleMesh* CollisionMeshData::GetSharedTriangleMesh(const Mesh& mesh)
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = static_cast<Physics::TriangleMesh*>(CreateCookedMesh(mesh, false, Matrix4x4f::identity, kCollisionUnscaled));
    return m_TriangleMesh;
}

bool CollisionMeshData::HasCookedData() const
{
    return m_ConvexMesh != nullptr || m_TriangleMesh != nullptr || m_ConvexStream != nullptr || m_TriangleStream != nullptr;
}

void CollisionMeshData::MarkDirty()
{
    // With nothing cooked there is nothing to go stale, and the first request will cook the
    // current mesh.
    if (HasCookedData())
        m_Dirty = true;
}

void CollisionMeshData::CookOnLoadingThread(const Mesh& mesh)
{
    // Only a stream that holds a cooked mesh is kept for the wake-up.
    auto cook = [&](bool convex) -> Physics::MemoryStream* {
        Physics::MemoryStream* stream = new Physics::MemoryStream();
        if (CookMesh(mesh, convex, Matrix4x4f::identity, kCollisionUnscaled, *stream))
            return stream;
        delete stream;
        return nullptr;
    };
    const int usage = mesh.GetMeshUsageFlags();
    if ((usage & kCookTrianglesOnLoad) != 0)
        m_TriangleStream = cook(false);
    if ((usage & kCookConvexOnLoad) != 0)
        m_ConvexStream = cook(true);
}

void CollisionMeshData::WakeUp(int mode)
{
    // This comes before the streams are consumed, because HasCookedData counts them too.
    if (HasCookedData() && (mode & kWakeUpLoadedBit) == 0)
        m_Dirty = true;
    if ((mode & kWakeUpMakesKitMeshes) == 0)
        return;
    Physics::CookingKit* kit = Physics::GetCookingKit();
    if (m_TriangleStream != nullptr)
    {
        // A shared mesh that a getter has already made is kept; the stream is dropped either way,
        // even without a kit.
        if (kit != nullptr && m_TriangleMesh == nullptr)
            m_TriangleMesh = kit->CreateTriangleMesh(*m_TriangleStream);
        delete m_TriangleStream;
        m_TriangleStream = nullptr;
    }
    if (m_ConvexStream != nullptr)
    {
        if (kit != nullptr && m_ConvexMesh == nullptr)
            m_ConvexMesh = kit->CreateConvexMesh(*m_ConvexStream);
        delete m_ConvexStream;
        m_ConvexStream = nullptr;
    }
}

void CollisionMeshData::Release()
{
    Physics::CookingKit* kit = Physics::GetCookingKit();
    if (kit == nullptr)
        return;
    if (m_TriangleMesh != nullptr)
        kit->ReleaseTriangleMesh(*m_TriangleMesh);
    if (m_ConvexMesh != nullptr)
        kit->ReleaseConvexMesh(*m_ConvexMesh);
}
