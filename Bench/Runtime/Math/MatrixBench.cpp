/*
 * Measures the 4x4 matrix product and the strided point transform, each relative to a memcpy. The
 * lambda that the timed loop runs is timed again afterwards by SecondsPerCall, next to its copy
 * baseline, and the quotient becomes a counter. That second timing falls outside the loop, so it
 * does not affect the reported time.
 */
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
// Seconds per call of f, timed over enough calls to swamp the clock's resolution.
template<class F>
double SecondsPerCall(F&& f)
{
    const int calls = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    // An average over the calls, not a minimum, so an interruption during the run raises the
    // result.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

Matrix4x4f SampleMatrix()
{
    Matrix4x4f m;
    // The quaternion's squared length is 1.02, so it is normalised first to give a pure rotation.
    Matrix4x4SetTRS(m, Vector3f(1, 2, 3), NormalizeQuaternion(Quaternionf(0.2F, -0.4F, 0.1F, 0.9F)), Vector3f(2, 1, 0.5F));
    return m;
}

struct Vertex
{
    // Must stay the first member: the transform is handed the address of the vertex itself as that
    // of its position, and the stride steps over the rest.
    Vector3f position;
    Vector3f normal;
    float uv[2];
};
} // namespace

// The 4x4 product against a 64-byte copy: the kernel's floor on this machine.
static void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    const Matrix4x4f a = SampleMatrix(), b = SampleMatrix();
    Matrix4x4f out, copy;
    auto multiply = [&] {
        MultiplyMatrices4x4(a.m_Data, b.m_Data, out.m_Data);
        // Marks the result as used; otherwise the compiler could remove a product that nobody
        // reads.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    };
    auto baseline = [&] {
        std::memcpy(copy.m_Data, a.m_Data, sizeof(copy.m_Data));
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        multiply();
    state.counters["vs_memcpy64"] = SecondsPerCall(multiply) / SecondsPerCall(baseline);
}
BENCHMARK(BM_MultiplyMatrices4x4);

// Transforming the positions of an interleaved vertex array against copying the array.
static void BM_TransformPointsStrided3x4(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    const Matrix4x4f m = SampleMatrix();
    std::vector<Vertex> vertices(count, Vertex{Vector3f(1, 2, 3), Vector3f(0, 1, 0), {0, 0}});
    std::vector<Vertex> transformed(count), copy(count);
    auto transform = [&] {
        TransformPointsStrided3x4(m, vertices.data(), sizeof(Vertex), transformed.data(), sizeof(Vertex), count);
        benchmark::ClobberMemory();
    };
    auto baseline = [&] {
        // Copies whole vertices, normals and uvs included, not just the positions.
        std::memcpy(copy.data(), vertices.data(), count * sizeof(Vertex));
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        transform();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
    state.counters["vs_memcpy"] = SecondsPerCall(transform) / SecondsPerCall(baseline);
}
BENCHMARK(BM_TransformPointsStrided3x4)->Arg(1024)->Arg(16384);
