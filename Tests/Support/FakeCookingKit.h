/*
 * Stands in for the physics cooking library with a plain round trip through a memory stream. Both
 * cook calls copy the description into a record, and a shared writer logs that record and streams
 * it as a header followed by the arrays. The create calls read the same layout back into a new
 * mesh, which the caller holds until it passes it to the matching release call. Tests look at the
 * log, the counters and the data inside a mesh to see what the engine asked for.
 */
#pragma once
#include <cstring>
#include <memory>
#include <vector>
#include "Kits/Physics/CookingKit.h"
#include "Kits/Physics/MemoryStream.h"
#include "Runtime/Math/Vector3f.h"

// A cooking kit that "cooks" a description by writing its points, triangles and
// flags to the stream, and makes meshes that hold them again. It keeps every
// description it was given and counts made and released meshes. Installed while
// it lives.
class FakeCookingKit : public Physics::CookingKit
{
public:
    // Holds copies, so a record stays readable after the caller's description and arrays are gone.
    struct Cooked
    {
        bool convex = false;
        uint32_t flags = 0;
        std::vector<Vector3f> points;
        std::vector<uint16_t> triangles;
    };
    class FakeConvex : public Physics::ConvexMesh
    {
    public:
        Cooked cooked;
    };
    class FakeTriangles : public Physics::TriangleMesh
    {
    public:
        Cooked cooked;
    };

    FakeCookingKit() { Physics::SetCookingKit(this); }
    // Uninstalls by setting null, not by putting back an earlier kit, so only one instance should
    // be alive at a time.
    ~FakeCookingKit() override { Physics::SetCookingKit(nullptr); }

    bool CookConvexMesh(const Physics::ConvexMeshDesc& desc, Physics::MemoryStream& stream) override
    {
        Cooked cooked;
        cooked.convex = true;
        cooked.flags = desc.flags;
        const Vector3f* points = static_cast<const Vector3f*>(desc.points);
        // Reads the points as tightly packed Vector3f values. The triangle list stays empty for a
        // convex cook.
        cooked.points.assign(points, points + desc.vertexCount);
        return Write(cooked, stream);
    }
    bool CookTriangleMesh(const Physics::TriangleMeshDesc& desc, Physics::MemoryStream& stream) override
    {
        Cooked cooked;
        cooked.flags = desc.flags;
        const Vector3f* points = static_cast<const Vector3f*>(desc.points);
        cooked.points.assign(points, points + desc.vertexCount);
        const uint16_t* triangles = static_cast<const uint16_t*>(desc.triangles);
        // Three 16-bit indices per triangle, so two triangles copy six values.
        cooked.triangles.assign(triangles, triangles + desc.triangleCount * 3);
        return Write(cooked, stream);
    }
    Physics::ConvexMesh* CreateConvexMesh(Physics::MemoryStream& stream) override
    {
        // Counted before the read, so requests that fail are included here but not in created.
        ++createCalls;
        FakeConvex* mesh = new FakeConvex();
        // The stored kind must match too: a stream cooked as a triangle mesh gives null here, and
        // the half-made mesh is freed without counting as released.
        if (!Read(stream, mesh->cooked) || !mesh->cooked.convex)
        {
            delete mesh;
            return nullptr;
        }
        ++created;
        return mesh;
    }
    Physics::TriangleMesh* CreateTriangleMesh(Physics::MemoryStream& stream) override
    {
        ++createCalls;
        FakeTriangles* mesh = new FakeTriangles();
        if (!Read(stream, mesh->cooked) || mesh->cooked.convex)
        {
            delete mesh;
            return nullptr;
        }
        ++created;
        return mesh;
    }
    void ReleaseConvexMesh(Physics::ConvexMesh& mesh) override
    {
        ++released;
        delete &mesh;
    }
    void ReleaseTriangleMesh(Physics::TriangleMesh& mesh) override
    {
        ++released;
        delete &mesh;
    }

    // The cast is unchecked, so pass only meshes made by this kit; the reference is good until the
    // mesh is released.
    static const Cooked& Of(Physics::TriangleMesh* mesh) { return static_cast<FakeTriangles*>(mesh)->cooked; }
    static const Cooked& Of(Physics::ConvexMesh* mesh) { return static_cast<FakeConvex*>(mesh)->cooked; }

    std::vector<Cooked> cooks;
    // Made meshes, and every request to make one (from any stream).
    int created = 0;
    int createCalls = 0;
    int released = 0;
    // Makes both cook calls return false with nothing written to the stream.
    bool failCooking = false;

private:
    bool Write(const Cooked& cooked, Physics::MemoryStream& stream)
    {
        // Logged before the failure switch is looked at, so refused cooks appear in the list as
        // well.
        cooks.push_back(cooked);
        if (failCooking)
            return false;
        // One triangle over three points gives {0, flags, 3, 3}, followed by three points and
        // three indices. Read must keep to the same order and sizes.
        const uint32_t header[4] = {cooked.convex ? 1u : 0u, cooked.flags, uint32_t(cooked.points.size()), uint32_t(cooked.triangles.size())};
        stream.Write(header, sizeof(header));
        stream.Write(cooked.points.data(), cooked.points.size() * sizeof(Vector3f));
        stream.Write(cooked.triangles.data(), cooked.triangles.size() * sizeof(uint16_t));
        return true;
    }
    static bool Read(Physics::MemoryStream& stream, Cooked& cooked)
    {
        uint32_t header[4];
        if (!stream.Read(header, sizeof(header)))
            return false;
        cooked.convex = header[0] != 0;
        cooked.flags = header[1];
        // The vectors are sized from the header first, so the reads below have room to write into.
        // For a convex mesh the last read asks for zero bytes and still has to succeed.
        cooked.points.resize(header[2]);
        cooked.triangles.resize(header[3]);
        return stream.Read(cooked.points.data(), cooked.points.size() * sizeof(Vector3f))
            && stream.Read(cooked.triangles.data(), cooked.triangles.size() * sizeof(uint16_t));
    }
};
