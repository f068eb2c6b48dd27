#include <benchmark/benchmark.h>
#include "Bench/Runtime/Filters/Mesh/BandwidthBench.h"
#include "Runtime/Filters/Mesh/MatrixKernels.h"

namespace
{
const int kBones = 64;

// The skinned renderer's bone matrices: base x (world x bind pose) for 64 bones, against the
// portable loop of two products per bone.
void BM_MultiplyMatrixArrayWithBase(benchmark::State& state)
{
    std::mt19937 random(141);
    std::vector<Matrix4x4f> a(kBones), b(kBones), out(kBones);
    const std::vector<uint8_t> elements = RandomFloats(sizeof(Matrix4x4f) * (2 * kBones + 1), random);
    std::memcpy(a.data(), elements.data(), sizeof(Matrix4x4f) * kBones);
    std::memcpy(b.data(), elements.data() + sizeof(Matrix4x4f) * kBones, sizeof(Matrix4x4f) * kBones);
    Matrix4x4f base;
    std::memcpy(base.m_Data, elements.data() + sizeof(Matrix4x4f) * 2 * kBones, sizeof(base));

    auto kernel = [&] {
        MultiplyMatrixArrayWithBase4x4_NEON(&base, a.data(), b.data(), out.data(), kBones);
        benchmark::ClobberMemory();
    };
    auto portable = [&] {
        for (int i = 0; i < kBones; ++i)
        {
            Matrix4x4f product;
            MultiplyMatrices4x4(a[size_t(i)].m_Data, b[size_t(i)].m_Data, product.m_Data);
            MultiplyMatrices4x4(base.m_Data, product.m_Data, out[size_t(i)].m_Data);
        }
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        kernel();
    // Rounds of many calls each: one call takes well under a microsecond.
    auto kernelBatch = [&] { for (int i = 0; i < 2000; ++i) kernel(); };
    auto portableBatch = [&] { for (int i = 0; i < 2000; ++i) portable(); };
    const std::vector<double> best = BestAlternating(7, kernelBatch, portableBatch);
    state.counters["x_portable"] = best[0] / best[1];
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_MultiplyMatrixArrayWithBase);
} // namespace
