// Any bytes as a cooked stream of either kind (the first byte picks the kind and whether
// the rest is first cooked as points): nothing made passes what the bytes hold, and a
// made mesh answers rays and builds its library tree.
#include <cstdint>
#include <vector>
#include "Kits/Physics/MemoryStream.h"
#include "Kits/Physics/PhysicsCooking.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsMesh.h"

namespace
{
class QuietOutput : public Physics::OutputStream
{
public:
    void ReportError(int, const char*, const char*, int) override {}
    int ReportAssertViolation(const char*, const char*, int) override { return 0; }
    void Print(const char*) override {}
};

void Probe(const Physics::MeshGeometry& geometry)
{
    const double origin[3] = {0.25, 10.0, -0.5};
    const double down[3] = {0.0, -1.0, 0.0};
    Physics::MeshRayHit hit;
    geometry.Raycast(origin, down, 100.0, hit);
    geometry.Contains(origin);
    geometry.GetVolume();
}

// The bytes as points (and 16-bit triangles after them), cooked into a stream.
bool Cook(Physics::Cooking& cooking, bool convex, const uint8_t* data, size_t size, Physics::MemoryStream& stream)
{
    const uint32_t pointCount = uint32_t(size / 2 / sizeof(Vector3f));
    if (convex)
    {
        Physics::ConvexMeshDesc desc;
        desc.vertexCount = uint32_t(size / sizeof(Vector3f));
        desc.pointStrideBytes = sizeof(Vector3f);
        desc.points = data;
        return cooking.CookConvexMesh(desc, stream);
    }
    Physics::TriangleMeshDesc desc;
    desc.vertexCount = pointCount;
    desc.triangleCount = uint32_t((size - pointCount * sizeof(Vector3f)) / 6);
    desc.pointStrideBytes = sizeof(Vector3f);
    desc.triangleStrideBytes = 6;
    desc.points = data;
    desc.triangles = data + pointCount * sizeof(Vector3f);
    desc.flags = Physics::kTriangleMesh16BitIndices;
    return cooking.CookTriangleMesh(desc, stream);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static QuietOutput output;
    Physics::Cooking cooking(output);
    const bool convex = (data[0] & 1) != 0;
    const bool cookFirst = (data[0] & 2) != 0;
    // Points are read as floats: the rest is copied to an aligned buffer.
    const std::vector<uint8_t> rest(data + 1, data + size);
    Physics::MemoryStream cooked;
    if (cookFirst && !Cook(cooking, convex, rest.data(), rest.size(), cooked))
        return 0;
    Physics::MemoryStream stream(cookFirst ? cooked.GetData() : rest.data(), cookFirst ? cooked.GetSize() : uint32_t(rest.size()));
    if (convex)
    {
        if (Physics::ConvexMesh* mesh = cooking.CreateConvexMesh(stream))
        {
            Probe(static_cast<Physics::KitConvexMesh*>(mesh)->GetHull());
            cooking.ReleaseConvexMesh(*mesh);
        }
    }
    else if (Physics::TriangleMesh* mesh = cooking.CreateTriangleMesh(stream))
    {
        Probe(static_cast<Physics::KitTriangleMesh*>(mesh)->GetGeometry());
        cooking.ReleaseTriangleMesh(*mesh);
    }
    return 0;
}
