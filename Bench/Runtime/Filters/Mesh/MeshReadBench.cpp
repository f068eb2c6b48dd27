/*
 * Times reading a stored mesh back into a new object: the plain form against a raw copy of its
 * blocks, and the compressed form against the plain one. MakeGridMesh builds the source and
 * registers the classes that object creation needs, so it must run before NewEmptyMesh. A read
 * creates a mesh, fills it from the stored blocks and destroys it, so creation and destruction are
 * part of the measured time.
 */
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Bench/StoredObjectBlocks.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/VectorLanes.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
const int kGridSide = 141;

// A 20,000-vertex grid with positions, normals and uv0, two triangles per cell.
Mesh* MakeGridMesh()
{
    // A static initialiser runs once per process, however often the benchmark functions call
    // MakeGridMesh.
    static const bool registered = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        return true;
    }();
    (void)registered;
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    for (int y = 0; y < kGridSide; ++y)
    {
        for (int x = 0; x < kGridSide; ++x)
        {
            positions.push_back(Vector3f(float(x), std::sin(float(x + y) * 0.1F), float(y)));
            normals.push_back(Normalize(Vector3f(0.1F * float(x % 3), 1.0F, 0.2F)));
            uvs.push_back(Vector2f(float(x) / kGridSide, float(y) / kGridSide));
        }
    }
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y + 1 < kGridSide; ++y)
    {
        for (uint32_t x = 0; x + 1 < kGridSide; ++x)
        {
            // For the first cell a, b, c, d are 0, 1, 141, 142, which gives the triangles 0 141 1
            // and 1 141 142. They share the edge b-c and wind the same way. The 140 x 140 cells
            // make 117,600 indices.
            const uint32_t a = y * kGridSide + x, b = a + 1, c = a + kGridSide, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetUv(0, uvs.data(), uint32_t(uvs.size()));
    mesh->SetSubMeshIndices32(indices.data(), uint32_t(indices.size()), 0, false);
    return mesh;
}

Mesh* NewEmptyMesh()
{
    return static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
}

void BM_MeshReadPlain(benchmark::State& state)
{
    Mesh* source = MakeGridMesh();
    StoredObjectBlocks stored(*source);
    std::vector<uint8_t> copy;
    auto read = [&] {
        Mesh* mesh = NewEmptyMesh();
        stored.ReadInto(*mesh);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
        DestroyAndFreeObject(mesh);
    };
    auto memcpyOut = [&] {
        // Created inside the lambda so that the copy pays for fresh memory in every call, as the
        // read pays for a new mesh.
        std::vector<uint8_t> fresh;
        stored.CopyOut(fresh);
        benchmark::DoNotOptimize(fresh.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        read();
    const std::vector<double> best = BestAlternating(15, read, memcpyOut);
    state.counters["x_memcpy"] = best[0] / best[1];
    state.counters["bytes"] = double(stored.size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size));
    DestroyAndFreeObject(source);
}
BENCHMARK(BM_MeshReadPlain)->Unit(benchmark::kMicrosecond);

// state.range(0) 0 unpacks through the portable 128-bit lanes only, as on a processor without wider ones.
void BM_MeshReadCompressed(benchmark::State& state)
{
    VectorLanes::AllowWideLanes(state.range(0) != 0);
    Mesh* source = MakeGridMesh();
    // Both forms are taken from one source mesh, so the plain one has to be stored before
    // compression is switched on.
    StoredObjectBlocks plain(*source);
    source->SetMeshCompression(1);
    StoredObjectBlocks compressed(*source);
    auto readCompressed = [&] {
        Mesh* mesh = NewEmptyMesh();
        compressed.ReadInto(*mesh);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
        DestroyAndFreeObject(mesh);
    };
    auto readPlain = [&] {
        Mesh* mesh = NewEmptyMesh();
        plain.ReadInto(*mesh);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
        DestroyAndFreeObject(mesh);
    };
    for (auto _ : state)
        readCompressed();
    const std::vector<double> best = BestAlternating(15, readCompressed, readPlain);
    // A ratio of times, not of sizes: 2 would mean that reading the compressed mesh takes twice as
    // long as reading the plain one.
    state.counters["x_plain_read"] = best[0] / best[1];
    state.counters["bytes"] = double(compressed.size);
    DestroyAndFreeObject(source);
    // The setting outlives this function, so wide lanes are allowed again for the benchmarks that
    // run afterwards.
    VectorLanes::AllowWideLanes(true);
}
BENCHMARK(BM_MeshReadCompressed)->ArgName("wide")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace
